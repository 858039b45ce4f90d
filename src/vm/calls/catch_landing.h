// Where an exception lands in the frame whose try record takes it: on the stack the try block
// began with, its handler checked against that stack before the first exception lands there
// (vm/code/stack_check.h). What the unwind drops on its way (the stacks of the frames it takes
// down, the part of the catching frame's stack it cuts) is released as it goes
// (vm/calls/stack_drop.h); the with-blocks it leaves are closed where the catching run takes the
// exception up, or where a run it passes through ends (vm/calls/open_blocks.h).
#pragma once

#include <cstdint>

#include "vm/run/exec_context.h"

// Where the running instruction hooks a try record, the hook call's arguments ending at argsEnd:
// *hook its instruction index and *depth the bytes from argsEnd up to the frame; *hook is -1 when
// the instruction is no call of a built-in or its arguments lie outside the frame's stack.
void VM_TryHookedAt(const VMExecContext* ctx, const uint8_t* argsEnd, int32_t* hook, int32_t* depth);

// The running frame's stack released as the unwind leaves it, the frame being taken down (or its
// run left): from and callerTop as for VM_LandException.
void VM_DropUnwoundFrame(VMExecContext* ctx, int32_t from, uint8_t* callerTop);

// The handler at target of the context's running frame, whose try record is record, after the
// unwind took down the takenDown frames above it: from is the instruction index of the call
// those frames were entered from and callerTop the stack pointer their last pop returned (-1 and
// null when none was popped). Returns the stack the try block began with, to cut back to, or
// null when the handler may not run there: a runtime error then names the code unit and the
// reason. The entries the cut takes are released.
uint8_t* VM_LandException(VMExecContext* ctx, const TryRecord* record, int32_t target, int32_t from,
                          uint8_t* callerTop, int32_t takenDown);

// After an instruction left an exception pending: the catching context closes the with-blocks
// the landing left (self and other restored from the outermost in its frame) and the profiler's
// markers of the frames the unwind took down in it (the runs and built-ins above them have
// closed theirs by now), pushes the thrown value onto the cut stack and goes on at the handler
// (returns the new stack pointer); any other context returns null and leaves its loop.
uint8_t* VM_TakeException(VMExecContext* ctx);
