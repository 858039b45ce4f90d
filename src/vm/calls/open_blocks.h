// The with-blocks open in the running contexts, kept beside the operand stack: pushenv adds the
// block it opens and the popenv that ends a block removes it, so that every other way out (an
// exception's landing, a frame an unwind or an exit takes down, the end of a run) closes exactly
// the blocks it leaves, found here instead of read off the stack. The blocks are kept newest
// last; a context's follow those of the context it started in (VMExecContext::withBase), and
// the run that ends closes what is left of its own. Each block is kept as the distance of its
// record's end from its stack's top, which stays right as the stack grows.
#pragma once

#include <cstdint>

#include "vm/run/exec_context.h"

struct OpenBlock {
    uint32_t end;     // bytes from the record's end (the stack pointer before it) to the stack's top
    uint32_t words;   // the record's pointer-sized words now (see with_block.h)
};

struct OpenBlockStack {
    OpenBlock* items;
    int32_t count;
    int32_t capacity;
};
extern OpenBlockStack g_OpenBlocks;

// Room for one more block; false when no memory is left.
bool OpenBlocks_Grow();

// A block whose record of words words ends at end opened in ctx; false when no memory was left
// to keep it (the block must then not open).
inline bool OpenBlocks_Push(const VMExecContext* ctx, const uint8_t* end, uint32_t words)
{
    OpenBlockStack& o = g_OpenBlocks;
    if (o.count == o.capacity && !OpenBlocks_Grow())
        return false;
    o.items[o.count++] = {uint32_t(VM_StackTop(ctx) - end), words};
    return true;
}

// The newest block ended (its popenv took its record).
inline void OpenBlocks_Pop() { --g_OpenBlocks.count; }

// The newest block's record gave up its pending instance (a single block's second instance runs).
inline void OpenBlocks_TakePending() { --g_OpenBlocks.items[g_OpenBlocks.count - 1].words; }

// Where a block's record ends in ctx's stack.
inline uint8_t* OpenBlocks_EndOf(const VMExecContext* ctx, const OpenBlock& block)
{
    return VM_StackTop(ctx) - block.end;
}

// The end (exclusive) of ctx's blocks: those of a run started inside it follow.
inline int32_t OpenBlocks_Limit(const VMExecContext* ctx)
{
    return ctx->next ? ctx->next->withBase : g_OpenBlocks.count;
}

// Closes ctx's blocks whose records lie at or below at (those a cut of the stack back to at takes),
// which are its newest: their instance arrays are freed, and with restore, self and other of the
// running frame come back from the outermost of them when it lies in that frame's own stack
// (above frameTop, the stack pointer of the frames taken down above it, when not null); the
// frame's with-depth then counts the blocks still open in it.
void OpenBlocks_Close(VMExecContext* ctx, const uint8_t* at, bool restore, const uint8_t* frameTop);

// The end of a run: every block of ctx left open is closed (its array freed).
void OpenBlocks_CloseRun(VMExecContext* ctx);
