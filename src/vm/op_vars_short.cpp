// Short forms of push.v and pop.v for a user variable of self, other or the global object named
// by the instruction itself (no index, no selector on the stack), chosen by preparation. When
// the variable and the value are plain (a number, a string, nothing that owns a pointee or an
// array), the cell is read or written directly, with the same result as the selector path;
// anything else goes on to the general handler, which keeps its errors, copy rules and
// offsets.
#include <cstring>

#include "script/object_base.h"
#include "vm/bytecode.h"
#include "vm/handlers.h"
#include "vm/interpreter.h"
#include "vm/stack.h"
#include "vm/variable_names.h"
#include "vm/variables.h"

namespace {

constexpr int32_t kUserBase = 100000;

// The object a short form's immediate selector names.
inline QNObjectBase* TargetOf(uint32_t word, VMExecContext* ctx)
{
    switch (bc::imm16(word)) {
    case bc::sel::Self: return ctx->self;
    case bc::sel::Other: return ctx->other;
    default: return Variable_GlobalObject();
    }
}

// The cell of the operand's user variable on o, or null when the short form does not apply.
inline ScriptValue* UserCell(QNObjectBase* o, const uint8_t* operand)
{
    const int32_t id = bc::var_id(Stack_ReadUInt(operand));
    if (!o || o->slotCount == 0 || id < kUserBase || g_VariableNames.objectGlobals)
        return nullptr;
    return Variable_Cell(o, id - kUserBase);
}

// Values whose store is a plain move: no array ownership and no owned pointee to hand over.
inline bool MovesPlainly(uint32_t kind)
{
    return kind != VALUE_ARRAY && kind != VALUE_PTR && kind != VALUE_VEC3;
}

// The value a short pop takes from the stack (its type is t2), as two words.
inline uint8_t* TakeValue(uint32_t word, uint8_t* sp, ScriptValue& v)
{
    switch (bc::t2(word)) {
    case bc::type::Double: SetReal(v, Stack_ReadDouble(sp)); return sp + 8;
    case bc::type::Int: SetReal(v, Stack_ReadInt(sp)); return sp + 4;
    default: Stack_LoadValue(v, sp); return sp + 16;
    }
}

} // namespace

uint8_t* DoPushVarShort(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const ScriptValue* cell = UserCell(TargetOf(word, ctx), operand);
    const uint32_t kind = cell ? ValueKind(*cell) : VALUE_UNSET;
    // Unset reads report (or read as a number), and an array's copy takes the array rules.
    if (kind == VALUE_UNSET || kind == VALUE_ARRAY)
        return Push(word, sp, operand, ctx);
    // A global read of the general path answers an unset name with a built-in function; a set
    // cell reads as itself on both paths.
    g_InstanceNotFound = 0;
    g_ArrayError.indexError = 0;
    Stack_StoreCopy(sp - 16, *cell);
    return sp - 16;
}

uint8_t* DoPopVarShort(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    ScriptValue* cell = UserCell(TargetOf(word, ctx), operand);
    if (!cell)
        return Pop(word, sp, operand, ctx);
    ScriptValue value;
    uint8_t* above = TakeValue(word, sp, value);
    if (!MovesPlainly(ValueKind(value)))
        return Pop(word, sp, operand, ctx);
    g_ArrayError.indexError = 0;
    // The copy the general store makes, and the release of the popped value after it, come to
    // moving the value in without its owned flag.
    const bool global = bc::imm16(word) == bc::sel::Global;
    const uint32_t flags = cell->flags;
    const bool wasUnset = ValueKind(*cell) == VALUE_UNSET;
    ReleaseValue(*cell);
    *cell = value;
    cell->flags &= ~VALUE_FLAG_OWNED;
    // A global keeps its property flags; a new one is enumerable, configurable and writable.
    if (global)
        cell->flags = wasUnset ? 7u : flags;
    return above;
}

// Whether preparation may give an instruction a short form: push.v or pop.v (popping a value,
// a double or an int) of self, other or global, with its reference in the operand naming the
// selector as immediate and taking no index.
bool VarShort_Applies(uint32_t word, const uint8_t* operand)
{
    const uint32_t slot = bc::slot(word);
    if ((slot != bc::slot_id::Push && slot != bc::slot_id::Pop) || !bc::has_operand(word) ||
        bc::t1(word) != bc::type::Variable)
        return false;
    if (slot == bc::slot_id::Pop && bc::t2(word) != bc::type::Variable &&
        bc::t2(word) != bc::type::Double && bc::t2(word) != bc::type::Int)
        return false;
    const int32_t selector = bc::imm16(word);
    if (selector != bc::sel::Self && selector != bc::sel::Other && selector != bc::sel::Global)
        return false;
    uint32_t ref;
    std::memcpy(&ref, operand, 4);
    return !bc::var_has_index(ref) && bc::var_selector_is_imm(ref) && !bc::var_selector_is_instance(ref);
}
