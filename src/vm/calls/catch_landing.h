// Where an exception lands in the frame whose try record takes it: the stack its handler starts
// on, checked before the first exception lands there (vm/code/stack_check.h), and the with-block
// records the unwind cuts from the frame's stack.
#pragma once

#include <cstdint>

#include "vm/run/exec_context.h"

// The handler at target of the context's running frame, after the unwind took down the frames
// above it: from is the instruction index of the call those frames were entered from and
// callerTop the stack pointer their last pop returned (-1 and null when none was popped).
// The handler starts on the caller's stack as it stood at that call when that entry checks;
// otherwise (or with no frame popped) on the frame's bare stack when that one checks. Returns
// the stack position to cut back to, or null when neither may run it: a runtime error then
// names the code unit and the reason.
uint8_t* VM_LandException(VMExecContext* ctx, int32_t target, int32_t from, uint8_t* callerTop);

// In the catching context's loop, before the thrown value goes onto the cut stack (sp: the stack
// pointer the interrupted instruction left): when the unwind cut the frame's stack below
// with-block records, their arrays are freed and self and other restored from the outermost.
void VM_CutWithBlocks(VMExecContext* ctx, uint8_t* sp);
