// How much of the running thread's native stack is left. Game code can nest runs in runs through
// native calls (a constructor making another of its kind, a function calling itself through
// Function.prototype.call, a getter reading its own property), each taking native stack; before
// each such run, and each call of a native function from native code, the interpreter asks
// whether the stack still has room for it and for the error that refuses it, instead of
// recursing until the process overflows its stack.
#pragma once

#include <cstddef>
#include <cstdint>

// The stack kept free below the deepest nested run (half of a smaller thread stack): enough to
// build, throw, catch or report the error that refuses a run, in the sanitizer build too.
constexpr size_t kNativeStackReserve = 512 * 1024;

// The message of the error that refuses a run or call the stack has no room for.
inline constexpr char kNativeStackExhausted[] = "Maximum call stack size exceeded";

// True once the calling frame lies within the reserve of its thread's stack limit (never for a
// thread whose stack cannot be found).
bool NativeStack_Low();

// The report of an error that no handler took converts the error's value to text, which runs
// code, where the stack may already be low (the error refused a run): between these two the
// calling thread may take half the reserve for it. Begin returns what End restores.
uintptr_t NativeStack_BeginReport();
void NativeStack_EndReport(uintptr_t saved);
