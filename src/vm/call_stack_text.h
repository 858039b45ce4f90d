// The script call stack as text: one line "name:line" per running code and call frame, from
// the innermost outward, for error objects and the traces of new objects.
#pragma once

// A memory-manager text the caller frees; "allocated_outside_vm:-1" when no code runs.
char* VM_GetCallStackText();
