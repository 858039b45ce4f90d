// The machine state of one native-level run of game code: the execution context with its
// operand stack, and the call frame a script call leaves on that stack. Handlers of every
// instruction receive the context and return the new stack pointer.
#pragma once

#include <cstdint>

class CCode;
class QNObjectBase;
class VMBuffer;
struct ScriptValue;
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
    int32_t localsGiven;        // 1: supplied by the caller or call frame; 0: made by this run
    QNObjectBase* locals;       // the "Locals" object, or null
    // Frame-resident locals: localCount cells of the locals stack, slot n at localSlots[n].
    // Null when the locals are a "Locals" object or absent; with cells, a "Locals" object is
    // made only on demand, for a slot beyond them.
    ScriptValue* localSlots;
    int32_t localCount;
    QNObjectBase* self;
    QNObjectBase* other;
    const uint8_t* code;        // the running code's bytecode
    uint8_t* frame;             // the current call frame; the stack pointer starts here
    CCode* unit;                // the running code unit: its buffer, line table, source and name
    VMBuffer* buffer;
    intptr_t withDepth;         // with-block records open in the current call (saved with
                                // each frame, cleared by every script call)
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
};

// A script call's frame, written directly below the call's arguments. The caller's frame is
// kept as its distance above this frame (both lie in the same stack buffer), so that the buffer
// can move when it grows and neither a call nor its return needs the buffer's top; the caller's
// arguments lie directly above the caller's frame, as every call's do.
// The frame is 8-byte aligned.
struct VMCallFrame {
    int32_t pc;
    int32_t argCount;           // the caller's
    int32_t withDepth;          // the caller's open with-blocks
    int32_t returnIndex;        // the caller's handler index at pc (with a mark, see call_frame.h)
    int64_t frameDistance;      // caller's frame less this one, -1 when there is none
    QNObjectBase* self;
    QNObjectBase* other;
    CCode* unit;                // the caller's code unit; null only in the empty outermost frame
    TryRecord* tryTop;          // this frame's try records, or null
    int32_t localsGiven;
    int32_t localCount;         // the caller's frame-resident locals
    QNObjectBase* locals;
    ScriptValue* localSlots;
};
static_assert(sizeof(VMCallFrame) % 16 == 0, "frames keep the values above them aligned");

// A try block of a call frame (made with the global allocation operator; the exception
// machinery pushes and pops them).
struct TryRecord {
    TryRecord* next;
    int32_t catchAddress;       // byte offset into the code, -1 for none
    int32_t finallyAddress;
};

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
