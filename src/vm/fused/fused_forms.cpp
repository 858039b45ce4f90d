// The out-of-line parts the fused handlers share (see fused_forms.h).
#include "vm/fused/fused_forms.h"

#include "vm/run/interpreter.h"
#include "script/variable_names.h"

namespace fused {

namespace {

bool IsVariablePush(uint32_t w, uint32_t slot)
{
    // The slot alone does not settle it: the instruction must also carry an operand and push a
    // variable, since callers go on to decode a variable id from the next four bytes.
    return bc::slot(w) == slot && bc::has_operand(w) && bc::t1(w) == bc::type::Variable;
}

// The object whose variable a sequence's instruction reads.
inline QNObjectBase* ObjectOf(uint32_t word, VMExecContext* ctx)
{
    switch (bc::slot(word)) {
    case bc::slot_id::PushLocal: return VM_Locals(ctx);
    case bc::slot_id::PushGlobal: return g_VariableNames.globalObject;
    default:
        switch (bc::imm16(word)) {
        case bc::sel::Self: return VM_Self(ctx);
        case bc::sel::Other: return VM_Other(ctx);
        // Local has no case here and would land on the global object, which is why
        // IsFirstOfSequence refuses a push.v with that selector.
        default: return g_VariableNames.globalObject;
        }
    }
}

} // namespace

bool IsFirstOfSequence(const uint8_t* at)
{
    const uint32_t w = bc::word_at(at);
    if (IsVariablePush(w, bc::slot_id::PushLocal) || IsVariablePush(w, bc::slot_id::PushGlobal))
        return true;
    return bc::slot(w) == bc::slot_id::Push && VarShort_Applies(w, at + 4) &&
           bc::imm16(w) != bc::sel::Local && !bc::var_has_index(Stack_ReadUInt(at + 4));
}

__attribute__((noinline)) ScriptValue* ObjectRealCell(uint32_t word, int32_t id, VMExecContext* ctx)
{
    QNObjectBase* o = ObjectOf(word, ctx);
    // Ids below kUserBase give null, so the subtraction below never goes negative; id 100003 looks
    // up 3.
    if (id < kUserBase || !o || o->slotCount == 0)
        return nullptr;
    ScriptValue* cell = Variable_FoundCell(o, id - kUserBase);
    return cell && cell->kind == VALUE_REAL ? cell : nullptr;
}

// Leaves the context's next position alone, so the rest of the sequence follows in its plain
// forms.
__attribute__((noinline)) uint8_t* RunFirst(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    switch (bc::slot(word)) {
    case bc::slot_id::PushLocal: return DoPushLocal(word, sp, operand, ctx);
    case bc::slot_id::PushGlobal: return DoPushGlobal(word, sp, operand, ctx);
    default: return DoPushVarShort(word, sp, operand, ctx);
    }
}

__attribute__((noinline)) uint8_t* LeaveWithAny(VMExecContext* ctx, uint64_t lo, uint32_t flags)
{
    // Read before VM_LeaveCall, while ctx->frame is still the frame being left.
    const bool chain = VM_ReturnChains(ctx->frame);
    // The stack grows down, so 16 bytes lower makes room for the one result entry.
    uint8_t* caller = VM_LeaveCall(ctx) - 16;
    Stack_PutWords(caller, lo, flags, VALUE_REAL);
    // By now ctx->pc and nextIndex are the caller's, so RunAt continues just after the call.
    return chain ? RunAt(ctx, caller, ctx->pc, ctx->nextIndex) : caller;
}

} // namespace fused
