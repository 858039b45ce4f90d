// The texture pages (TXTR) and the texture page entries (TPAG) that sprites, backgrounds and
// fonts use in place: TXTR creates a texture per page and rewrites every entry's texture
// index into the slot of the texture it made.
#pragma once

#include <cstdint>

#include "render/draw/texture_page_entry.h"

struct GameChunk;

// Keeps the TPAG chunk; every entry must lie inside it.
bool TPAG_Load(const GameChunk& chunk);
// Creates the textures and fixes the entries up (once per loaded file).
bool TXTR_Load(const GameChunk& chunk);
// Texture page entry i of the TPAG chunk, or null (also when it no longer lies inside it).
uint8_t* TPAG_Entry(uint32_t i);
uint32_t TexturePageEntryCount();

// The embedded images (EMBI): named texture page entries of the game file, looked up by name.
struct EmbeddedImage {
    const char* name;      // inside the loaded file, or null
    uint8_t* entry;        // a texture page entry inside the TPAG chunk, or null
};
// A version other than 1 leaves no table; names outside the file or entries outside the TPAG
// chunk refuse the file.
bool EMBI_Load(const GameChunk& chunk);
void EMBI_Free();
// The first entry named exactly so, or (substring) whose name contains the text; null if none.
const EmbeddedImage* GR_EmbeddedImage_Find(const char* name, bool substring);
uint32_t EmbeddedImage_Count();
