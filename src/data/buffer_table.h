// The buffer table: buffers referred to by index from scripts and from the rest of the runner.
// The table owns its buffers; a freed index is reused, lowest first.
#pragma once

#include <cstdint>

#include "data/buffer.h"

struct ScriptValue;

// A free index, reserved until a buffer is stored in it (the table doubles from 32 slots).
int32_t Buffer_AllocIndex();
// Stores a buffer in a reserved index (null empties it again).
void Buffer_StoreAt(int32_t index, IBuffer* buffer);
// A new buffer of the type (fixed, grow, wrap, fast, vbuffer) -> its index; -1 after
// "Unknown buffer type, ..." or "buffer_create: Illegal size %d" (a negative size), or when the memory
// cannot be had, after the line "buffer_create :: out of memory" (the running built-in's name).
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A fixed buffer of alignment 1 over the caller's memory -> its index; with owns the buffer
// frees the memory when it is deleted.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns);
// The buffer at the index, or null for an index out of range, empty or reserved.
IBuffer* Buffer_Get(int32_t index);
// Deletes the buffer at the index (whatever holds on to it); anything else does nothing.
void Buffer_Free(int32_t index);
// Write on the buffer at the index -> its result; -1 after "Illegal Buffer Index %d".
int32_t Buffer_WriteValue(int32_t index, int32_t dataType, const ScriptValue& value);
// Deletes every buffer; the table stays for the next run.
void Buffer_FreeAll();
// Number of slots (for tests and the debugger).
int32_t Buffer_TableCount();
