// The texture pages (TXTR) and the texture page entries (TPAG) that sprites, backgrounds and
// fonts use in place: TXTR creates a texture per page and rewrites every entry's texture
// index into the slot of the texture it made.
#pragma once

#include <cstdint>

struct GameChunk;

// Bytes of a texture page entry: eleven int16 fields, the texture index last.
constexpr uint32_t kTexturePageEntrySize = 22;

// Keeps the TPAG chunk; every entry must lie inside it.
bool TPAG_Load(const GameChunk& chunk);
// Creates the textures and fixes the entries up (once per loaded file).
bool TXTR_Load(const GameChunk& chunk);
// Texture page entry i of the TPAG chunk, or null (also when it no longer lies inside it).
uint8_t* TexturePageEntry(uint32_t i);
uint32_t TexturePageEntryCount();
