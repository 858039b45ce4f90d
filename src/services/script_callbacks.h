// Script calls that native platform or extension code asks for from any thread: each is
// queued with its arguments and run on the main thread in the next asynchronous phase.
#pragma once

#include <cstdint>

struct ScriptValue;

// Queues a call of the script with the arguments (a string as its text, anything else as its
// real value). Any thread.
void ScriptCallbackQueue_Post(int32_t script, int32_t argc, const ScriptValue* args);
// Raw items, as a producer may queue them: a real or a text (text null: the real).
void ScriptCallbackQueue_PostItem(double real, const char* text);
// Runs every queued call; an item that is not a script index (a real of at least 0) is
// dropped, a script that fails is reported and the next one runs.
void ScriptCallbackQueue_Run();
// Drops every queued item (end of the process).
void ScriptCallbackQueue_Free();
