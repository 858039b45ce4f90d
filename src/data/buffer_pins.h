// Pinned buffer memory: a block of a binary buffer that something outside the buffer reads in
// place (a buffer sound's AL buffer plays its bytes). A pinned block is never freed under its
// reader: when its buffer moves to a new block (a resize, a growing write) or is deleted, the
// old block is kept, as it was, until its last pin is dropped.
#pragma once

#include <cstdint>

// Pins the block (a buffer's `memory`); every pin is dropped once with Buffer_UnpinBlock.
void Buffer_PinBlock(uint8_t* block);
// Drops one pin; the last one frees a block its buffer has already given up.
void Buffer_UnpinBlock(uint8_t* block);
// What a buffer does with a block it gives up: frees it, or keeps it while it is pinned.
void Buffer_ReleaseBlock(uint8_t* block);
