// The script call stack as text: one line "name:line" per running code and call frame, from
// the innermost outward, for error objects and the traces of new objects.
#pragma once

#include <cstdint>

// A memory-manager text the caller frees; "allocated_outside_vm:-1" when no code runs.
char* VM_GetCallStackText();

// Calls fn for every level of the same walk: the code's name and its line (hasLine false, line
// -1, when the code has no line table).
using CallStackVisitor = void (*)(const char* name, int32_t line, bool hasLine, void* data);
void VM_WalkCallStack(CallStackVisitor fn, void* data);
