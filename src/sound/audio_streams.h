// Streams: Ogg Vorbis files a game opens by name (the save area first, then the bundle) and
// plays straight from disk through the Ogg player.
#pragma once

#include <cstdint>

// The new stream's id (300000 + slot), or -1 with a message when the file is in neither place.
int32_t Audio_CreateStream(const char* fileName);
// Stops the stream's voices and marks it destroyed (the Ogg player frees it once no channel
// holds it): 1, or -1 for an id that names no stream.
int32_t Audio_DestroyStream(int32_t id);
