// The machine state of one native-level run of game code: the execution context with its
// operand stack, and the call frame a script call leaves on that stack. Handlers of every
// instruction receive the context and return the new stack pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/value.h"

class CCode;
class QNObjectBase;
class VMBuffer;
struct VMExecContext;
struct TryRecord;

// (instruction word, stack pointer, address of the operand, context) -> new stack pointer.
// A handler may change the context's pc and nextIndex (branches, calls, returns): nextIndex is
// the index, in the prepared handler array, of the instruction that runs next.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand,
                               VMExecContext* ctx);

struct VMExecContext {
    VMExecContext* next;        // the context started from inside this one
    VMExecContext* previous;    // the context current when this one started
    uint8_t* stackBase;
    const uint8_t* code;        // the running code's bytecode
    // The running frame's record: self, other, the locals and the open with-blocks of the
    // running code live there (VM_Self and the others below read them in place), so that a
    // call and its return move this pointer instead of copying them. The stack pointer
    // starts here.
    uint8_t* frame;
    CCode* unit;                // the running code unit: its buffer, line table, source and name
    VMBuffer* buffer;
    int32_t stackSize;          // bytes of the stack buffer in use (16,384 at the start)
    int32_t pc;                 // byte offset of the next instruction
    int32_t nextIndex;          // set with pc by the handlers that move it
    int32_t callDepth;          // script calls made in this run that have not returned
    int32_t length;             // bytecode length in bytes
    int32_t currentOffset;      // see VM_CurrentOffset: valid while offsetPinned is set
    VMHandler* handlers;
    int32_t* offsetMap;
    int32_t* offsets;           // instruction index -> byte offset of the running code

    // Bookkeeping of this build: the lowest stack pointer an instruction may start from (the
    // run grows the stack below it) and where the stack buffer came from.
    uint8_t* stackLimit;
    uintptr_t stackSpan;        // top - stackLimit: one unsigned compare checks both ends
    bool stackFromPool;
    // Set when an error ended the run early: it takes no result from its stack.
    bool stopped;
    // Set when currentOffset holds the instruction being executed; clear while the dispatch
    // loop runs, which leaves pc just past that instruction instead of storing its offset.
    bool offsetPinned;
    // The first of the open with-blocks (vm/calls/open_blocks.h) that are this run's.
    int32_t withBase;
};

// Sets where the run goes on: the byte offset of the next instruction and the index of its
// handler. The dispatch loop reads the two one at a time as soon as the handler returns, and a
// processor hands a load the data of a store still on its way to the cache only when the two
// match; a read of half of a joined store (which the compiler would make of the two) waits for
// the cache instead, on this project's machines a third of a counting loop's turn. The index's
// store is volatile so that it stays a store of its own.
inline void VM_SetNext(VMExecContext* ctx, int32_t pc, int32_t index)
{
    ctx->pc = pc;
    *static_cast<volatile int32_t*>(&ctx->nextIndex) = index;
}

// The record of a running frame, written directly below its arguments: a run's outermost frame
// at its start, a script call's at the call. It holds the state of the code running in it
// (its arguments' count, self, other, locals, open with-blocks, try records) and where its
// caller goes on when it returns (the caller's code unit, pc and handler index). The caller's
// frame is kept as its distance above this frame (both lie in the same stack buffer), so that
// the buffer can move when it grows and neither a call nor its return needs the buffer's top.
// A frame's arguments lie directly above it, so every frame of every run, running or waiting
// under a run started inside it, knows its own arguments: taking one down never asks whose
// arguments are current.
// Stack entries are only 4-byte aligned: fields are read and written in place by memcpy
// (VM_FrameField), never through a VMCallFrame pointer.
// The fields a run's outermost frame never reads come first, directly above the stack pointer's
// start.
struct VMCallFrame {
    // Where the caller goes on.
    int64_t frameDistance;      // caller's frame less this one, -1 when there is none
    int32_t pc;
    int32_t returnIndex;        // the caller's handler index at pc (with a mark, see call_frame.h)
    // The code running in this frame.
    int32_t argCount;           // of the arguments directly above this frame
    // Frame-resident locals: localCount cells of the locals stack, slot n at localSlots[n].
    // Null when the locals are a "Locals" object or absent; with cells, a "Locals" object is
    // made only on demand, for a slot beyond them.
    int32_t localCount;
    int32_t localsGiven;        // 1: supplied by the caller or call frame; 0: made by this run
    int32_t withDepth;          // with-block records open in this frame
    QNObjectBase* self;
    QNObjectBase* other;
    QNObjectBase* locals;       // the "Locals" object, or null
    ScriptValue* localSlots;
    TryRecord* tryTop;          // this frame's try records, or null
    CCode* unit;                // the caller's code unit; null only in a run's outermost frame
};
static_assert(sizeof(VMCallFrame) % 16 == 0, "frames keep the values above them aligned");

// A try block of a call frame (made with the global allocation operator; the exception
// machinery pushes and pops them, vm/calls/try_records.h).
// An exception the record takes cuts the frame's stack back to the stack the try block began
// with, kept as its distance below the frame (the stack buffer may move as it grows).
// A finally block running for an exception no catch took has a record of its own (running),
// which holds the exception until the block's @@finish_finally@@ resumes it; however else the
// block ends, the exception goes with the record.
struct TryRecord {
    TryRecord* next;
    int32_t catchAddress;       // byte offset into the code, -1 for none
    int32_t finallyAddress;     // of a running block: its handler's offset
    int32_t hookIndex;          // instruction index of the call that hooked it; -1: not known
    int32_t depth;              // bytes from the stack the try block began with up to the frame
    bool running = false;
    int32_t finishOffset = -1;  // of a running block: its @@finish_finally@@ call, -1 when none
    ScriptValue exception = {}; // of a running block: the exception it runs for
};

// One field of a frame, read or written in place: stack entries are only 4-byte aligned, and a
// frame built aside and copied in whole costs more than the call itself (its wide loads wait on
// the narrow stores that built it).
template <typename T>
inline T VM_FrameField(const uint8_t* frame, size_t offset)
{
    T v;
    std::memcpy(&v, frame + offset, sizeof v);
    return v;
}

template <typename T>
inline void VM_PutFrameField(uint8_t* frame, size_t offset, T value)
{
    std::memcpy(frame + offset, &value, sizeof value);
}

// The running frame's own state, in place in its record.
inline QNObjectBase* VM_Self(const VMExecContext* ctx)
{
    return VM_FrameField<QNObjectBase*>(ctx->frame, offsetof(VMCallFrame, self));
}
inline QNObjectBase* VM_Other(const VMExecContext* ctx)
{
    return VM_FrameField<QNObjectBase*>(ctx->frame, offsetof(VMCallFrame, other));
}
inline QNObjectBase* VM_Locals(const VMExecContext* ctx)
{
    return VM_FrameField<QNObjectBase*>(ctx->frame, offsetof(VMCallFrame, locals));
}
inline ScriptValue* VM_LocalSlots(const VMExecContext* ctx)
{
    return VM_FrameField<ScriptValue*>(ctx->frame, offsetof(VMCallFrame, localSlots));
}
inline int32_t VM_LocalCount(const VMExecContext* ctx)
{
    return VM_FrameField<int32_t>(ctx->frame, offsetof(VMCallFrame, localCount));
}
inline int32_t VM_LocalsGiven(const VMExecContext* ctx)
{
    return VM_FrameField<int32_t>(ctx->frame, offsetof(VMCallFrame, localsGiven));
}
// The frame's own arguments: the values directly above it, and their count.
inline uint8_t* VM_FrameArgs(uint8_t* frame) { return frame + sizeof(VMCallFrame); }
inline int32_t VM_FrameArgCount(const uint8_t* frame)
{
    return VM_FrameField<int32_t>(frame, offsetof(VMCallFrame, argCount));
}
inline int32_t VM_WithDepth(const VMExecContext* ctx)
{
    return VM_FrameField<int32_t>(ctx->frame, offsetof(VMCallFrame, withDepth));
}

inline void VM_SetSelf(VMExecContext* ctx, QNObjectBase* self)
{
    VM_PutFrameField<QNObjectBase*>(ctx->frame, offsetof(VMCallFrame, self), self);
}
inline void VM_SetOther(VMExecContext* ctx, QNObjectBase* other)
{
    VM_PutFrameField<QNObjectBase*>(ctx->frame, offsetof(VMCallFrame, other), other);
}
inline void VM_SetLocals(VMExecContext* ctx, QNObjectBase* locals)
{
    VM_PutFrameField<QNObjectBase*>(ctx->frame, offsetof(VMCallFrame, locals), locals);
}
inline void VM_SetLocalsGiven(VMExecContext* ctx, int32_t given)
{
    VM_PutFrameField<int32_t>(ctx->frame, offsetof(VMCallFrame, localsGiven), given);
}
inline void VM_SetWithDepth(VMExecContext* ctx, int32_t depth)
{
    VM_PutFrameField<int32_t>(ctx->frame, offsetof(VMCallFrame, withDepth), depth);
}

// The whole locals state of the frame at 'frame' at once.
inline void VM_PutFrameLocals(uint8_t* frame, QNObjectBase* locals, int32_t given, ScriptValue* slots,
                              int32_t count)
{
    VM_PutFrameField<QNObjectBase*>(frame, offsetof(VMCallFrame, locals), locals);
    VM_PutFrameField<ScriptValue*>(frame, offsetof(VMCallFrame, localSlots), slots);
    VM_PutFrameField<int32_t>(frame, offsetof(VMCallFrame, localCount), count);
    VM_PutFrameField<int32_t>(frame, offsetof(VMCallFrame, localsGiven), given);
}
inline void VM_SetFrameLocals(VMExecContext* ctx, QNObjectBase* locals, int32_t given, ScriptValue* slots,
                              int32_t count)
{
    VM_PutFrameLocals(ctx->frame, locals, given, slots, count);
}

inline uint8_t* VM_StackTop(const VMExecContext* ctx) { return ctx->stackBase + ctx->stackSize; }

// The caller's frame of the frame at 'frame' whose frameDistance is distance, or null.
inline const uint8_t* VM_CallerFrame(const uint8_t* frame, int64_t distance)
{
    return distance < 0 ? nullptr : frame + distance;
}

// The byte offset of the instruction being executed, as error reports and the debugger name it.
// In the dispatch loop pc stays just past that instruction until a handler moves it; whatever
// moves pc or switches code first pins the offset (VM_PinOffset).
inline int32_t VM_CurrentOffset(const VMExecContext* ctx)
{
    // Unpinned, pc is an instruction start or the end of prepared code, never its start.
    const int32_t pc = ctx->pc;
    if (ctx->offsetPinned || pc <= 0 || pc > ctx->length)
        return ctx->currentOffset;
    return ctx->offsets[ctx->offsetMap[pc >> 2] - 1];
}

inline void VM_PinOffset(VMExecContext* ctx)
{
    if (ctx->offsetPinned)
        return;
    ctx->currentOffset = VM_CurrentOffset(ctx);
    ctx->offsetPinned = true;
}
