// The machine identifier: the text of "/etc/machine-id", else "/var/lib/dbus/machine-id" (at
// most 256 bytes, as stored), else "NOT YET SUPPORTED". Tests point it at files of their own:
// in-process through Platform_SetUDIDPaths, a runner they start through the environment
// (RUNNER_TEST_MACHINE_ID=PATH reads the identifier from PATH alone).
#pragma once

// A new memory-manager text the caller frees; an empty file gives an empty text. A copy that
// memory refuses ends the run with the report (on a thread of the runner's own, it throws):
// never null.
char* Platform_GetUDID();

// Replaces the two files read (null: the defaults above); for tests.
void Platform_SetUDIDPaths(const char* first, const char* second);
