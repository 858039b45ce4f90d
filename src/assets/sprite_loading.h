// Sprites loaded while the game runs: added or replaced from image files (save area, then
// bundle) or web addresses, and the completion of their downloads.
#pragma once

#include <cstdint>

class HTTP_REQ_CONTEXT;

// A new sprite from a file cut into `frames` frames, or from a web address (its index comes
// back at once; the sprite loads when the request completes); a ".qns" file makes a vector
// sprite. -1 for no name, a missing file or data that do not decode; the slot is then not kept.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
// Reloads an existing slot; true when a local file loaded (a web address answers false and
// loads later).
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
// Local files only, keeping the file's alpha.
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload,
                         int32_t xOrigin, int32_t yOrigin);

// Download callbacks: the result map ("filename", "id", "http_status", "status": 0 only when
// the image loaded into the slot) and event subtype 60.
int32_t Sprite_LoadCompleted(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
void Sprite_LoadCleanup(HTTP_REQ_CONTEXT* request);
