// Taking down a script call's frame: the callee's locals, try records and arguments go, and the
// context runs in the caller's frame again.
#include "vm/calls/call_frame.h"

#include "core/system/profiler.h"
#include "script/value.h"
#include "vm/calls/try_records.h"
#include "vm/code/local_slots.h"
#include "vm/run/stack.h"

namespace {

// A return from a call that owns something to give back: its locals, the try records it left
// behind, arguments that are not reals. The argument slots lie below the caller's stack
// pointer from now on: nothing reads them again (growing the stack copies from the stack
// pointer up, and an exception's value is stored over them), so they are released and left as
// they are.
__attribute__((noinline)) uint8_t* LeaveOwningCall(VMExecContext* ctx, uint8_t* at, CCode* unit, uint8_t* end)
{
    VM_EndLocals(ctx);
    if (TryRecord* records = VM_FrameField<TryRecord*>(at, offsetof(VMCallFrame, tryTop)))
        VM_FreeTryRecords(records);
    for (uint8_t* p = at + sizeof(VMCallFrame); p < end; p += 16)
        if (Stack_ReadUInt(p + 12) != VALUE_REAL)
            Stack_ReleaseValue(p);
    return VM_RestoreCaller(ctx, at, unit, end);
}

// The frame taken down: the callee's arguments are its own (their count in its record),
// whichever run is current.
__attribute__((always_inline)) inline uint8_t* LeaveFrame(VMExecContext* ctx)
{
    --ctx->callDepth;
    uint8_t* at = ctx->frame;
    CCode* const unit = VM_FrameField<CCode*>(at, offsetof(VMCallFrame, unit));
    if (!unit)
        return at + sizeof(VMCallFrame);
    // The common return owns nothing and calls nothing.
    uint8_t* const end = at + sizeof(VMCallFrame) + 16 * size_t(VM_FrameArgCount(at));
    bool owns = VM_LocalSlots(ctx) || (!VM_LocalsGiven(ctx) && VM_Locals(ctx)) ||
                VM_FrameField<TryRecord*>(at, offsetof(VMCallFrame, tryTop));
    for (uint8_t* p = at + sizeof(VMCallFrame); p < end && !owns; p += 16)
        owns = Stack_ReadUInt(p + 12) != VALUE_REAL;
    if (owns)
        return LeaveOwningCall(ctx, at, unit, end);
    return VM_RestoreCaller(ctx, at, unit, end);
}

} // namespace

uint8_t* VM_LeaveCall(VMExecContext* ctx)
{
    if (__builtin_expect(g_bProfilerActive, 0))
        Profiler::End();
    return LeaveFrame(ctx);
}

uint8_t* VM_PopCallFrame(VMExecContext* ctx)
{
    VM_PinOffset(ctx);
    return VM_LeaveCall(ctx);
}

uint8_t* VM_TakeDownCall(VMExecContext* ctx)
{
    VM_PinOffset(ctx);
    return LeaveFrame(ctx);
}

uint8_t* VM_ReturnZero(VMExecContext* ctx)
{
    uint8_t* sp = VM_PopCallFrame(ctx) - 16;
    ScriptValue zero;
    SetReal(zero, 0.0);
    Stack_StoreValue(sp, zero);
    return sp;
}
