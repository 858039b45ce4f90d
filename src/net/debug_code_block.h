// Code blocks of the debugger: the compiled bytecode of a watch expression or a breakpoint
// condition, read from a request, linked against the game's variable and function tables and
// run with the paused code's self, other and locals. A block whose patches fall outside its
// bytecode, that names a function the game lacks or that fails the preparation checks of game
// code is refused and evaluates to the text "Unable to evaluate".
#pragma once

#include <cstdint>

class IBuffer;
class VMBuffer;
struct DebugRequest;
struct ScriptValue;

// Set by the debugger-request fuzzer, which cannot wait for a block that loops for ever (as a
// game's own code may): asked with each prepared block before it runs, it may change the
// block's handlers (to count its instructions); a block it turns down evaluates to "Unable to
// evaluate" without running. Null in the runner.
extern bool (*g_DebugBlockMayRun)(VMBuffer* prepared);

// Command 10: each watch's id and value. False when the request was malformed.
bool Debug_EvaluateWatches(IBuffer* reply, DebugRequest& request);
// A breakpoint's condition bytes (a whole code block): links and runs it into result.
void Debug_RunCodeBlock(const uint8_t* bytes, int32_t length, ScriptValue* result);
