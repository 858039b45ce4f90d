// The prepared form of push.v of an argument of the running call (arg.N without an index): a
// copy of the argument taken straight from the stack. Unset arguments, arrays and arguments
// beyond the count go on to the general push, which keeps their errors and copy rules.
#include <cstring>

#include "script/value.h"
#include "vm/code/bytecode.h"
#include "vm/run/handlers.h"
#include "vm/run/interpreter.h"
#include "vm/run/stack.h"
#include "script/variable_names.h"

bool ArgPush_Applies(uint32_t word, const uint8_t* operand)
{
    if (bc::slot(word) != bc::slot_id::Push || !bc::has_operand(word) || bc::t1(word) != bc::type::Variable ||
        bc::imm16(word) != bc::sel::Argument)
        return false;
    uint32_t ref;
    std::memcpy(&ref, operand, 4);
    // Level 0: the running call's own arguments, which lie on the stack.
    return bc::var_selector_is_imm(ref) && !bc::var_selector_is_instance(ref) && !bc::var_has_index(ref) &&
           ((bc::var_id(ref) >> 8) & 0xFF) == 0;
}

uint8_t* DoPushArgument(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const int32_t n = bc::var_id(Stack_ReadUInt(operand)) & 0xFF;
    if (n < g_CurrentArgCount && g_CurrentArgs && !g_VariableNames.objectGlobals) {
        ScriptValue arg;
        Stack_LoadValue(arg, g_CurrentArgs + 16 * size_t(n));
        // A real (the common argument) copies as its two words.
        if (arg.kind == VALUE_REAL) {
            g_InstanceNotFound = 0;
            g_ArrayError.indexError = 0;
            Stack_PutWords(sp - 16, uint64_t(arg.i64), arg.flags & ~VALUE_FLAG_OWNED, VALUE_REAL);
            return sp - 16;
        }
        const uint32_t kind = ValueKind(arg);
        if (kind != VALUE_UNSET && kind != VALUE_ARRAY) {
            g_InstanceNotFound = 0;
            g_ArrayError.indexError = 0;
            ScriptValue copy;
            CopyValue(copy, arg);
            Stack_StoreValue(sp - 16, copy);
            return sp - 16;
        }
    }
    return Push(word, sp, operand, ctx);
}
