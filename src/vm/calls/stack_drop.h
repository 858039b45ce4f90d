// Dropping part of the running frame's stack: what an exception's landing cuts back, what a frame
// taken down by an unwind or an exit still holds, and what a return leaves below its value.
// Every such drop releases each entry that owns something (a value, a string handle) here, and
// only here. The entries are the code check's (vm/code/stack_check.h): their kinds, and where they
// lie found from the bottom up, a with-block's record by the size the open blocks keep
// (vm/calls/open_blocks.h), so that nothing is read where it does not lie. What an interrupted
// instruction took from the stack is its own to release; a drop leaves it alone.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/code/stack_check.h"
#include "vm/run/exec_context.h"

// Releases the entries kinds lists (top first, as the check gives them) that lie directly above
// bottom in ctx's stack. Where a record is not where the open blocks say, the walk stops there.
void VM_DropEntries(VMExecContext* ctx, const std::vector<uint8_t>& kinds, const uint8_t* bottom);

// Releases the running frame's stack as the instruction at index leaves it, at point (see
// StackPoint): for a frame that goes, its whole stack.
void VM_DropFrameStack(VMExecContext* ctx, int32_t index, StackPoint point);

// A run ending at the instruction at index (a return or exit at call depth 0): the entries below
// its result, the value on top, are released (all of them where no value is on top: the run's
// result is then the real 0).
void VM_DropBelowResult(VMExecContext* ctx, int32_t index);

// The instruction index the running frame is at, or -1.
int32_t VM_RunningIndex(const VMExecContext* ctx);
