// A frame's try records: the try blocks open in it, newest first, and the finally blocks running
// in it for an exception no catch took (vm/run/exec_context.h). Every way a frame ends (a return,
// an exit, an unwind, the end of a run) frees its records here, and a running finally block's
// exception goes with its record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vm/run/exec_context.h"

inline TryRecord* VM_TryTop(const uint8_t* frame)
{
    TryRecord* top;
    std::memcpy(&top, frame + offsetof(VMCallFrame, tryTop), sizeof top);
    return top;
}

inline void VM_SetTryTop(uint8_t* frame, TryRecord* top)
{
    std::memcpy(frame + offsetof(VMCallFrame, tryTop), &top, sizeof top);
}

// Frees a record (a running block's exception with it).
void VM_FreeTryRecord(TryRecord* record);
// Frees the record and every one after it.
void VM_FreeTryRecords(TryRecord* record);
// The frame's records freed, none left.
void VM_EndTryRecords(uint8_t* frame);

// Drops the running finally blocks on top of the frame's records whose code does not hold the
// instruction at offset (-1: every one): a block left other than through its @@finish_finally@@
// (a break, a continue, a try below it unhooked), or ended by a new exception; their exceptions
// are discarded. Returns the record on top afterwards.
TryRecord* VM_DropRunningFinally(uint8_t* frame, int32_t offset = -1);
