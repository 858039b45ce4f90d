// The textures vector data make while they are read: bitmap items decoded from JPEG, PNG,
// GIF, palette or raw pixels, and the small textures gradient fills are drawn with.
#pragma once

#include <cstdint>

struct VectorFill;
struct VectorItem;

// A stored bitmap item's bytes (formats below 8), all inside checked data.
struct VectorBitmapBytes {
    int32_t format, width, height;
    const uint8_t* data;
    uint32_t dataLength;
    const uint8_t* alpha;
    uint32_t alphaLength;
    const uint8_t* palette;
    uint32_t paletteLength;
    const uint8_t* tables;   // shared JPEG tables, or null
    uint32_t tablesLength;
};

// Decodes the pixels and gives the item its texture; data too short for their size, palette
// indices past the palette or a failed decode leave it without one.
void VectorTextures_Bitmap(const VectorBitmapBytes& bytes, VectorItem* item);
// A 256 x 1 (linear) or 64 x 64 (radial) texture of the gradient's colours.
void VectorTextures_Gradient(VectorFill* fill);
