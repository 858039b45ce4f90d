// The machine identifier: the text of "/etc/machine-id", else "/var/lib/dbus/machine-id" (at
// most 256 bytes, as stored), else "NOT YET SUPPORTED". Tests point it at files of their own.
#pragma once

// A new memory-manager text the caller frees; an empty file gives an empty text.
char* Platform_GetUDID();

// Replaces the two files read (null: the system's); for tests.
void Platform_SetUDIDPaths(const char* first, const char* second);
