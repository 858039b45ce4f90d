// Discarding, duplicating and rotating stack entries, and the branches.
#include "vm/run/handlers.h"

#include <cstring>

#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/links/runtime_link.h"
#include "vm/run/stack.h"
#include "vm/run/string_entries.h"
#include "vm/debug/vm_error.h"

// Each handler takes the stack top in sp and returns the new top; the stack grows downwards, so
// adding to sp pops and subtracting pushes. Entry width follows the type in the instruction word,
// and entries that hold a resource are released when discarded and shared or copied when
// duplicated. The branches leave the jump to VM_Branch, and the conditional ones pop their 4-byte
// condition whether or not they jump.
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    // Break also arrives here, so it must be told apart before its type bits are taken for an
    // entry to pop.
    if (bc::opcode(word) == bc::op::Break)
        return DoBreak(word, sp, operand, ctx);
    switch (bc::t1(word)) {
    case bc::type::Double:
    case bc::type::Long: return sp + 8;
    case bc::type::Float:
    case bc::type::Int:
    case bc::type::Bool: return sp + 4;
    case bc::type::String:
        StringEntry_Release(Stack_ReadUInt(sp));
        return sp + 4;
    case bc::type::Variable: {
        ScriptValue v;
        Stack_LoadValue(v, sp);
        if (ValueKind(v) == VALUE_UNSET)
            g_ScriptRuntime.throwReferenceError("DoPopNull : Could not find variable");
        ReleaseValue(v);
        return sp + 16;
    }
    default: return sp;
    }
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    const uint32_t typeByte = bc::type_byte(word);
    const uint32_t low = word & 0xFF;
    if (((word >> 8) & 0xFF) != 0) {
        // Swap form: the top (low >> 4) values go below the next (low & 0xF) values.
        if (typeByte == bc::type::Variable) {
            // With low 0x21 and entries A B C from the top, A B are saved, C moves up and the
            // result is C A B. A nibble is at most 15, which bounds the buffer. Raw bytes move, so
            // ownership is unchanged.
            const size_t top = size_t(low >> 4) * 16, next = size_t(low & 0xF) * 16;
            uint8_t saved[15 * 16];
            std::memcpy(saved, sp, top);
            std::memmove(sp, sp + top, next);
            std::memcpy(sp + next, saved, top);
        } else if (typeByte == bc::type::String || typeByte < bc::type::Variable) {
            VM_Error(ctx, "Argument type %d currently unhandled by DoDup swap mode", int(typeByte));
        }
        return sp;
    }
    if (typeByte >= 7)
        return sp;
    // The low byte holds the count less one, so 0 duplicates a single entry.
    const int32_t count = int32_t(low) + 1;
    const int32_t size = kStackEntrySize[typeByte];
    const int32_t bytes = count * size;
    if (sp - ctx->stackBase < bytes + kStackMargin) {
        // Continue from the returned pointer, since sp is replaced here and the destination is
        // computed from it.
        sp = VM_EnsureStack(ctx, sp, bytes);
        if (!sp) {
            VM_Error(ctx, "Out of memory for the stack of %s", ctx->unit->name ? ctx->unit->name : "");
            ScriptError_StopRun(ctx);
            // sp is null by now, so the high end of the stack, meaning empty, is returned instead.
            return ctx->stackBase + ctx->stackSize;
        }
    }
    uint8_t* to = sp - bytes;
    if (typeByte == bc::type::Variable) {
        for (int32_t i = 0; i < count; ++i) {
            ScriptValue v;
            Stack_LoadValue(v, sp + 16 * i);
            Stack_StoreCopy(to + 16 * i, v);
        }
    } else if (typeByte == bc::type::String) {
        // Every duplicate needs its own share, because DoPopNull releases once per string entry.
        for (int32_t i = 0; i < count; ++i)
            Stack_WriteUInt(to + 4 * i, StringEntry_Share(Stack_ReadUInt(sp + 4 * i)));
    } else {
        std::memcpy(to, sp, size_t(bytes));
    }
    return to;
}

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    VM_Branch(word, operand, ctx);
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    if (Stack_ReadInt(sp) != 0)
        VM_Branch(word, operand, ctx);
    return sp + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    if (Stack_ReadInt(sp) == 0)
        VM_Branch(word, operand, ctx);
    return sp + 4;
}
