// The built-in images: particle shapes and the debug overlay's font, carried by the program
// and turned into textures by index. The artwork is drawn into one table at start-up; the
// overlay font's glyph metrics sit beside it.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformTexture;

// Table layout: int32 count N, then N pairs {uint32 size, uint32 offset from the table start},
// then the entries' data ("RAW " images).
constexpr int kBuiltinImageCount = 16;
constexpr int kOverlayFontImage = 15;

// Makes the table (once) and records it; start-up calls it before graphics start.
void BuiltinImages_Init();
// Records a given table instead (tests).
void BuiltinImages_InitTable(const uint8_t* table);
// A texture of entry `index` (decoded at first use), or null outside the table.
PlatformTexture* GR_Texture_CreateFromBuiltinImage(int index);
const uint8_t* BuiltinImages_GetData(int index);
uint32_t BuiltinImages_GetSize(int index);
bool BuiltinImages_Contains(const void* pointer);

// The overlay font: codes 32-127 in six rows of 16 cells and nine symbols (128-136) in a
// seventh row, cells of 16 x 16 pixels on the 256 x 128 image.
struct OverlayGlyph {
    uint16_t code;
    int16_t x, y, width, height;   // on the image
    int16_t shift;                 // advance
    int16_t offset;                // left bearing
};
constexpr int kOverlayGlyphCount = 105;
constexpr int kOverlayLineHeight = 15;
const OverlayGlyph* BuiltinImages_OverlayGlyph(int index);
// The overlay font's texture, made from image 15 on first need and shared by everything that
// draws with the overlay font (the default text font, the debug overlay); null without the
// table. Whoever frees it (text shut-down) clears the reference first.
PlatformTexture* BuiltinImages_OverlayFontTexture();
void BuiltinImages_ForgetOverlayFontTexture();
