// With-blocks: pushenv runs the block that follows once for each instance a selector names
// (self, other, all, an object with its descendants, an instance id, or an object value), with
// self switched to the instance and other to the code's self; popenv moves to the next instance
// or ends the block, restoring self and other. The instances come from the world link
// (vm/links/world_link.h): forEachInRoom, gatherOfObject (or forEachOfObject), findById and isActive.
//
// The block's record lives on the operand stack in pointer-sized words, top first:
//   single mode: pending instances (zero or one), 0, the saved other, the saved self;
//   array mode:  -1, a cursor, an array {0, i1 ... i(n-1)} (memory manager), saved other, self.
// Every block opened is kept among the open blocks (vm/calls/open_blocks.h) until its popenv
// ends it, so that any other way out of it closes it: a block that cannot be kept does not open.
#pragma once

#include <cstdint>

#include "vm/run/handlers.h"

VM_HANDLER(DoPushEnv);       // 26: pushenv
VM_HANDLER(DoPopEnv);        // 27: popenv
