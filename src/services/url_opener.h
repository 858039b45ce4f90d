// Handing an address to the system's opener program ("/usr/bin/xdg-open") in a process of its
// own, without waiting for it.
#pragma once

// Starts the opener on the address; 0 at once, whether or not the opener exists.
int Platform_OpenURL(const char* url);
// Replaces the opener's path (null: the system's); for tests.
void Platform_SetOpenerPath(const char* path);
