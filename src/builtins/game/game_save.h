// Saving the whole running game into a buffer or a file of the save area, and loading it back
// at the start of the next frame step.
#pragma once

#include <cstdint>

class IBuffer;
class IValueBuffer;

// Writes the saved game at the buffer's position; false when no buffer has that index.
bool Game_SaveToBuffer(int32_t index);
// Writes the saved game at the buffer's position.
void Game_WriteSave(IValueBuffer* buffer);
// Saves into the named file of the save area; a failed write is logged.
void Command_SaveGame(const char* name);
// Queues a load from the game's buffer (looked up by index when applied); true when queued.
bool Game_QueueLoadBuffer(int32_t index);
// Queues a load from the named file (save area first, then the bundle).
void Command_LoadGame(const char* name);
// Reads the header fields into the run globals; false (nothing read beyond the version) for
// another format.
bool Game_ReadHeader(IBuffer* buffer);
// Applies the queued load; true when one was applied completely. A save that fails its check
// changes nothing.
bool Game_ApplyPendingLoad();
// Drops a queued load (game end).
void Game_ClearPendingLoad();
