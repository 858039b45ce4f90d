// Taking down a script call's frame: the callee's locals, try records and arguments go, and the
// caller's state comes back into the context.
#include "vm/call_frame.h"

#include "script/value.h"
#include "vm/local_slots.h"
#include "vm/stack.h"

namespace {

__attribute__((noinline)) void FreeTryRecords(TryRecord* record)
{
    while (record) {
        TryRecord* next = record->next;
        delete record;
        record = next;
    }
}

} // namespace

uint8_t* VM_LeaveCall(VMExecContext* ctx)
{
    --ctx->callDepth;
    uint8_t* at = ctx->frame;
    CCode* const unit = VM_FrameField<CCode*>(at, offsetof(VMCallFrame, unit));
    if (!unit)
        return at + sizeof(VMCallFrame);

    // What the call owned: its locals, the try records it left behind, its arguments. The
    // argument slots lie below the caller's stack pointer from now on: nothing reads them
    // again (growing the stack copies from the stack pointer up, and an exception's value
    // is stored over them), so they are released and left as they are.
    VM_EndLocals(ctx);
    if (TryRecord* records = VM_FrameField<TryRecord*>(at, offsetof(VMCallFrame, tryTop)))
        FreeTryRecords(records);
    uint8_t* args = at + sizeof(VMCallFrame);
    uint8_t* const end = args + 16 * size_t(g_CurrentArgCount);
    for (uint8_t* p = args; p < end; p += 16)
        if (Stack_ReadUInt(p + 12) != VALUE_REAL)
            Stack_ReleaseValue(p);

    // The caller's state. Its code ran before the call, so its buffer is prepared; a unit
    // returning to itself keeps the view it has.
    const uint8_t* top = VM_StackTop(ctx);
    const int32_t pc = VM_FrameField<int32_t>(at, offsetof(VMCallFrame, pc));
    const int64_t frameDistance = VM_FrameField<int64_t>(at, offsetof(VMCallFrame, frameDistance));
    ctx->frame = frameDistance < 0 ? nullptr : const_cast<uint8_t*>(top) - frameDistance;
    ctx->self = VM_FrameField<QNObjectBase*>(at, offsetof(VMCallFrame, self));
    ctx->other = VM_FrameField<QNObjectBase*>(at, offsetof(VMCallFrame, other));
    ctx->withDepth = VM_FrameField<int32_t>(at, offsetof(VMCallFrame, withDepth));
    ctx->locals = VM_FrameField<QNObjectBase*>(at, offsetof(VMCallFrame, locals));
    ctx->localsGiven = VM_FrameField<int32_t>(at, offsetof(VMCallFrame, localsGiven));
    ctx->localSlots = VM_FrameField<ScriptValue*>(at, offsetof(VMCallFrame, localSlots));
    ctx->localCount = VM_FrameField<int32_t>(at, offsetof(VMCallFrame, localCount));
    if (unit != ctx->unit)
        VM_ViewCode(ctx, unit, unit->bytecode);
    ctx->pc = pc;
    ctx->nextIndex = int32_t(VM_FrameField<uint32_t>(at, offsetof(VMCallFrame, returnIndex)) & ~kReturnChains);

    // The caller's arguments lie directly above its frame.
    g_CurrentArgs = ctx->frame + sizeof(VMCallFrame);
    g_CurrentArgCount = VM_FrameField<int32_t>(at, offsetof(VMCallFrame, argCount));
    return end;
}

uint8_t* VM_PopCallFrame(VMExecContext* ctx)
{
    VM_PinOffset(ctx);
    return VM_LeaveCall(ctx);
}

uint8_t* VM_ReturnZero(VMExecContext* ctx)
{
    uint8_t* sp = VM_PopCallFrame(ctx) - 16;
    ScriptValue zero;
    SetReal(zero, 0.0);
    Stack_StoreValue(sp, zero);
    return sp;
}
