// A script call's frame on the stack: written below the arguments when a script is entered,
// taken down when it returns, restoring the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/system/profiler.h"
#include "script/value.h"
#include "vm/code/code.h"
#include "vm/run/exec_context.h"
#include "vm/run/interpreter.h"

// Makes the context's view of the running code that of unit (its prepared buffer): bytecode,
// length, handlers and offset tables, which a unit of the same buffer (a recursive call, its
// return) already has. pc and the next handler index are the caller's to set.
inline void VM_ViewCode(VMExecContext* ctx, CCode* unit, VMBuffer* buffer)
{
    ctx->unit = unit;
    if (ctx->buffer == buffer)
        return;
    ctx->buffer = buffer;
    ctx->code = buffer->bytecode;
    ctx->length = buffer->length;
    ctx->handlers = buffer->handlers;
    ctx->offsetMap = buffer->offsetMap;
    ctx->offsets = buffer->offsets;
}

// The marks in a frame's return index: that the caller's instruction at the return point may
// run in the return's own dispatch (set by the call that knows it, read by the fused returns),
// and that this instruction is popz.v, a discard of the result: a real popped releases nothing,
// so exit, whose result is a real, makes the pop itself instead of running it (the result is
// not stored, and the caller goes on after the pop, past the callee's arguments and the
// result's slot).
constexpr uint32_t kReturnChains = 0x80000000u;
constexpr uint32_t kReturnDiscards = 0x40000000u;
constexpr uint32_t kReturnMarks = kReturnChains | kReturnDiscards;

// Where the caller goes on, as a handler index of its prepared code (a return then needs no
// lookup that waits on the caller's buffer): the instruction at pc, 0 for a pc outside the code.
inline uint32_t VM_ReturnIndex(const VMExecContext* ctx)
{
    const int32_t pc = ctx->pc;
    return uint32_t(pc) < uint32_t(ctx->length) ? uint32_t(ctx->offsetMap[pc >> 2]) : 0;
}

// Writes at 'at' the frame of a call made now with argCount arguments (above 'at'): where the
// caller goes on (pc, and returnIndex: its handler index, with kReturnChains or not), and the
// callee's self and other (the caller's), no open with-blocks, no try records, and no locals of
// its own (localsGiven as the callee runs without them; a call that makes locals writes them
// after).
// Everything is read before the first store (the stores may alias the context), and the
// 32-bit fields that start empty share a store with their neighbour.
inline void VM_WriteCallFrame(const VMExecContext* ctx, uint8_t* at, int32_t pc, uint32_t returnIndex,
                              uint32_t localsGiven, int32_t argCount)
{
    const uint8_t* caller = ctx->frame;
    QNObjectBase* const self = VM_FrameField<QNObjectBase*>(caller, offsetof(VMCallFrame, self));
    QNObjectBase* const other = VM_FrameField<QNObjectBase*>(caller, offsetof(VMCallFrame, other));
    CCode* const unit = ctx->unit;
    static_assert(offsetof(VMCallFrame, localCount) == offsetof(VMCallFrame, argCount) + 4 &&
                      offsetof(VMCallFrame, withDepth) == offsetof(VMCallFrame, localsGiven) + 4,
                  "paired fields lie side by side");
    VM_PutFrameField<int64_t>(at, offsetof(VMCallFrame, frameDistance), caller - at);
    VM_PutFrameField<int32_t>(at, offsetof(VMCallFrame, pc), pc);
    VM_PutFrameField<uint32_t>(at, offsetof(VMCallFrame, returnIndex), returnIndex);
    // argCount, then localCount 0; localsGiven, then withDepth 0 (little-endian).
    VM_PutFrameField<uint64_t>(at, offsetof(VMCallFrame, argCount), uint64_t(uint32_t(argCount)));
    VM_PutFrameField<uint64_t>(at, offsetof(VMCallFrame, localsGiven), uint64_t(localsGiven));
    VM_PutFrameField<QNObjectBase*>(at, offsetof(VMCallFrame, self), self);
    VM_PutFrameField<QNObjectBase*>(at, offsetof(VMCallFrame, other), other);
    VM_PutFrameField<QNObjectBase*>(at, offsetof(VMCallFrame, locals), nullptr);
    VM_PutFrameField<ScriptValue*>(at, offsetof(VMCallFrame, localSlots), nullptr);
    VM_PutFrameField<TryRecord*>(at, offsetof(VMCallFrame, tryTop), nullptr);
    VM_PutFrameField<CCode*>(at, offsetof(VMCallFrame, unit), unit);
}

inline bool VM_ReturnChains(const uint8_t* frame)
{
    return VM_FrameField<uint32_t>(frame, offsetof(VMCallFrame, returnIndex)) & kReturnChains;
}

// Both marks of the frame at 'frame'.
inline uint32_t VM_ReturnMarks(const uint8_t* frame)
{
    return VM_FrameField<uint32_t>(frame, offsetof(VMCallFrame, returnIndex)) & kReturnMarks;
}

// VM_PopCallFrame for the return instruction: the offset of the running instruction is not
// pinned first, since nothing between here and the caller's next instruction reports.
uint8_t* VM_LeaveCall(VMExecContext* ctx);

// The current arguments made those of the context's running frame: when the run started inside
// it ends, and after frames of a run that is not the current one were taken down.
inline void VM_UseFrameArguments(VMExecContext* ctx)
{
    g_CurrentArgs = VM_FrameArgs(ctx->frame);
    g_CurrentArgCount = VM_FrameArgCount(ctx->frame);
}

// The caller's frame running again in the context, from the frame at 'at' of a call that owns
// nothing to give back (the caller's own state is in its record); returns end (past the
// callee's arguments). The caller's code ran before the call, so its buffer is prepared; a unit
// returning to itself keeps the view it has. Discard: the caller goes on past its instruction at
// the return point (see kReturnDiscards); where it goes on is stored once, as the dispatch loop
// reads it back at once (a second store over the first, its data waiting on a load, cost more
// than the pop it saved).
__attribute__((always_inline)) inline uint8_t* VM_RestoreCaller(VMExecContext* ctx, uint8_t* at, CCode* unit,
                                                                uint8_t* end, bool discard = false)
{
    const int32_t pc = VM_FrameField<int32_t>(at, offsetof(VMCallFrame, pc));
    // A frame with a unit to return to always has a caller's frame.
    uint8_t* const caller = at + VM_FrameField<int64_t>(at, offsetof(VMCallFrame, frameDistance));
    ctx->frame = caller;
    if (unit != ctx->unit)
        VM_ViewCode(ctx, unit, unit->bytecode);
    const int32_t index = int32_t(VM_FrameField<uint32_t>(at, offsetof(VMCallFrame, returnIndex)) & ~kReturnMarks);
    if (discard)
        VM_SetNext(ctx, ctx->offsets[index + 1], index + 1);
    else
        VM_SetNext(ctx, pc, index);

    g_CurrentArgs = VM_FrameArgs(caller);
    g_CurrentArgCount = VM_FrameArgCount(caller);
    return end;
}

// The common return, inline in the return handlers: from a script call that owns nothing (no
// locals of its own, no try records, only reals as arguments) while the profiler is off.
// VM_PlainCallEnd says whether it applies: the end of the callee's arguments, or null, having
// changed nothing, when any of that does not hold (VM_LeaveCall then makes the whole return).
// Only for a context inside a script call (callDepth above 0): its frame then has a caller's
// unit to return to, which only the outermost frame lacks.
// VM_LeavePlain then takes the frame down; a handler may first store its result below end, over
// arguments that hold nothing to release.
__attribute__((always_inline)) inline uint8_t* VM_PlainCallEnd(const VMExecContext* ctx)
{
    const uint8_t* at = ctx->frame;
    if (g_bProfilerActive || VM_LocalSlots(ctx) || (!VM_LocalsGiven(ctx) && VM_Locals(ctx)) ||
        VM_FrameField<TryRecord*>(at, offsetof(VMCallFrame, tryTop)))
        return nullptr;
    uint8_t* const end = ctx->frame + sizeof(VMCallFrame) + 16 * size_t(VM_FrameArgCount(at));
    for (const uint8_t* p = at + sizeof(VMCallFrame); p < end; p += 16)
        if (VM_FrameField<uint32_t>(p, 12) != VALUE_REAL)
            return nullptr;
    return end;
}

__attribute__((always_inline)) inline void VM_LeavePlain(VMExecContext* ctx, uint8_t* end, bool discard = false)
{
    --ctx->callDepth;
    uint8_t* at = ctx->frame;
    VM_RestoreCaller(ctx, at, VM_FrameField<CCode*>(at, offsetof(VMCallFrame, unit)), end, discard);
}

// Both in one, for a return whose result is stored afterwards.
__attribute__((always_inline)) inline uint8_t* VM_LeavePlainCall(VMExecContext* ctx)
{
    uint8_t* const end = VM_PlainCallEnd(ctx);
    if (end)
        VM_LeavePlain(ctx, end);
    return end;
}
