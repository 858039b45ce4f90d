// Asynchronous buffer saves and loads: each call (or each closed group of calls) becomes one
// request on the asynchronous request list. Its per-frame hook does all the file work in the
// next asynchronous phase, and the same phase reports it as one event 72 with async_load
// {"id", "status", "error"}. Main thread only.
#pragma once

#include <cstdint>

#include "vm/calls/builtin_table.h"

constexpr int32_t kEventSaveLoad = 72;

void F_BufferSaveAsync(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferLoadAsync(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferAsyncGroupBegin(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferAsyncGroupEnd(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferAsyncGroupOption(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);

// Posted events free their buffers through the buffer table.
void BufferAsync_Install();
// Forgets the open group, the pending items and the options (a new run).
void BufferAsync_Reset();
