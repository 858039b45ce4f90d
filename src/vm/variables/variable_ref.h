// Decoding a variable reference of the push and pop instructions, and the instance-selector
// table that reads and writes a variable for a selector.
#pragma once

#include <cstdint>

#include "script/value.h"
#include "vm/code/bytecode.h"
#include "vm/run/stack.h"
#include "vm/variables/variables.h"

struct VarRef {
    int32_t id;
    int32_t index;      // packed array index, ARRAY_INDEX_NONE for none
    int32_t selector;
};

// Reads the reference's index and selector from the stack where the reference says they are
// (the index on top, then the selector); returns the stack pointer above them.
inline uint8_t* DecodeVarRef(uint32_t word, uint32_t ref, uint8_t* sp, VarRef& r)
{
    r.id = bc::var_id(ref);
    r.index = ARRAY_INDEX_NONE;
    if (bc::var_has_index(ref)) {
        r.index = Stack_ReadInt(sp);
        sp += 4;
    }
    if (bc::var_selector_is_imm(ref)) {
        r.selector = bc::imm16(word);
    } else {
        r.selector = Stack_ReadInt(sp);
        sp += 4;
        // The object selectors take their object (and key) from the stack as well, which the
        // code's check counts where the selector is the immediate: taken from the stack, they
        // name nothing.
        if (!bc::var_selector_is_instance(ref) &&
            (r.selector == bc::sel::Property || r.selector == bc::sel::Element))
            r.selector = bc::sel::Invalid;
    }
    if (bc::var_selector_is_instance(ref))
        r.selector += bc::sel::kInstanceIdBase;
    return sp;
}

// The reference of an instruction: its operand, or for pushv and popv (no operand) the
// immediate as selector with no index and id -1.
inline uint8_t* DecodeInstructionRef(uint32_t word, const uint8_t* operand, uint8_t* sp, VarRef& r)
{
    if (!bc::has_operand(word)) {
        r.id = -1;
        r.index = ARRAY_INDEX_NONE;
        r.selector = bc::imm16(word);
        return sp;
    }
    uint32_t ref;
    std::memcpy(&ref, operand, 4);
    return DecodeVarRef(word, ref, sp, r);
}

// Reads the variable for the selectors other than -9 and -10 into out (which starts unset).
bool Selector_Read(VMExecContext* ctx, const VarRef& r, ScriptValue* out);
// Writes the variable for the selectors other than -9 and -10; false when the store failed.
// The selectors that reference no object report their error here and return true. fresh: the
// attributes of a property cell the store fills first (kNewVariableAttributes unless declaring).
bool Selector_Write(VMExecContext* ctx, const VarRef& r, const ScriptValue* value,
                    uint32_t fresh = kNewVariableAttributes);

// The end of a variable read of push: reports a failed read or an unset value (or reads it as
// the number the game's options ask for), then pushes the result; returns the stack pointer.
uint8_t* Push_ReadResult(VMExecContext* ctx, const VarRef& r, bool ok, ScriptValue& result, uint8_t* sp);
// Reports a store of pop that failed: an index out of range, or a read-only variable.
void Pop_ReportFailedStore(VMExecContext* ctx, const VarRef& r);

// The names used in variable messages.
const char* VarRef_ScopeName(VMExecContext* ctx, int32_t selector);
const char* VarRef_Name(VMExecContext* ctx, const VarRef& r);

