// With-blocks: pushenv runs the block that follows once for each instance a selector names
// (self, other, all, an object with its descendants, an instance id, or an object value), with
// self switched to the instance and other to the code's self; popenv moves to the next instance
// or ends the block, restoring self and other. The instances come from the world link
// (vm/links/world_link.h): forEachInRoom, gatherOfObject (or forEachOfObject), findById and isActive.
//
// The block's record lives on the operand stack in pointer-sized words, top first:
//   single mode: pending instances (zero or more), 0, the saved other, the saved self;
//   array mode:  -1, a cursor, an array {0, i1 ... i(n-1)} (memory manager), saved other, self.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/run/handlers.h"

VM_HANDLER(DoPushEnv);       // 26: pushenv
VM_HANDLER(DoPopEnv);        // 27: popenv

// The with-block records of the running frame's stack that lie above bottom (the stack below
// them, which stays), in the entries bytes lists top first as the code check knows them (4, 8 or
// 16 bytes; 0 for a record): their instance arrays are freed and, with restore, self and other
// are restored from the outermost. top: the stack pointer of the top entry, or null when it is not
// known: the records are then found from the bottom, up to the first one (of a single instance)
// whose length the words do not show when more records lie above it. Nothing is changed where
// the words do not lie as the entries say. Returns the number of records the entries hold.
int32_t WithBlocks_Drop(VMExecContext* ctx, const uint8_t* bottom, const uint8_t* top,
                        const std::vector<uint8_t>& bytes, bool restore);

// The frame's records as the instruction at index leaves them (afterCall: below the result of the
// call there), for a frame that goes (an exit, a throw's unwind): their arrays are freed and the
// frame has none open. top as for WithBlocks_Drop.
void WithBlocks_DropFrame(VMExecContext* ctx, int32_t index, bool afterCall, const uint8_t* top);
