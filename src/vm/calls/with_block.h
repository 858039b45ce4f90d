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

// An exception's unwind that cut the running frame's stack back to the frame below with-block
// records: the records' arrays are freed and self and other restored from the outermost one.
// bytes: the cut stack's entries, top first, as the code check knows them (4, 8 or 16 bytes; 0
// for a record); top: that stack's pointer, or null when it is not known (then only the
// outermost record is found, from the bottom, and no array is freed). Nothing is changed when
// the words do not lie as the entries say.
void WithBlocks_Cut(VMExecContext* ctx, uint8_t* top, const std::vector<uint8_t>& bytes);
