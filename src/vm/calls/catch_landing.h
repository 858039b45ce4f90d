// Where an exception lands in the frame whose try record takes it: on the stack the try block
// began with, its handler checked against that stack before the first exception lands there
// (vm/code/stack_check.h), and the with-block records the unwind cuts from the frame's stack.
#pragma once

#include <cstdint>

#include "vm/run/exec_context.h"

// Where the running instruction hooks a try record, the hook call's arguments ending at argsEnd:
// *hook its instruction index and *depth the bytes from argsEnd up to the frame; *hook is -1 when
// the instruction is no call of a built-in or its arguments lie outside the frame's stack.
void VM_TryHookedAt(const VMExecContext* ctx, const uint8_t* argsEnd, int32_t* hook, int32_t* depth);

// The handler at target of the context's running frame, whose try record is record, after the
// unwind took down the frames above it: from is the instruction index of the call those frames
// were entered from and callerTop the stack pointer their last pop returned (-1 and null when
// none was popped). Returns the stack the try block began with, to cut back to, or null when the
// handler may not run there: a runtime error then names the code unit and the reason.
uint8_t* VM_LandException(VMExecContext* ctx, const TryRecord* record, int32_t target, int32_t from,
                          uint8_t* callerTop);

// In the catching context's loop, before the thrown value goes onto the cut stack (sp: the stack
// pointer the interrupted instruction left): the with-block records the cut took are closed as a
// with-block's end closes them (arrays freed, self and other restored from the outermost).
void VM_CutWithBlocks(VMExecContext* ctx, uint8_t* sp);

// Before the unwind takes down the running frame (from and callerTop as for VM_LandException,
// for the frames taken down before it): the instance arrays of its with-blocks are freed.
void VM_DropUnwoundWithBlocks(VMExecContext* ctx, int32_t from, uint8_t* callerTop);
