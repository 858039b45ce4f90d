// Read-only check of a saved game along the layout the readers follow, so that a damaged or
// foreign save is refused before anything of the running game changes.
#pragma once

class IBuffer;

// True when the bytes from the buffer's position on hold a complete saved game this game can
// read; the buffer is not changed.
bool Game_CheckSave(const IBuffer* buffer);
