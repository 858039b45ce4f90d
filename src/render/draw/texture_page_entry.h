// A texture page entry: the 22-byte record (eleven little-endian 16-bit fields) that places an
// image on a texture page. Entries of the game file are used in place, at any alignment, so
// the record is bytes and its fields are read and written through accessors.
#pragma once

#include <cstdint>

enum TexturePageField {
    kTPE_X, kTPE_Y, kTPE_Width, kTPE_Height, kTPE_XOffset, kTPE_YOffset,
    kTPE_CropWidth, kTPE_CropHeight, kTPE_FrameWidth, kTPE_FrameHeight, kTPE_Texture
};

struct TexturePageEntry {
    uint8_t raw[22];

    int16_t Get(TexturePageField f) const { return int16_t(uint16_t(raw[2 * f] | raw[2 * f + 1] << 8)); }
    void Set(TexturePageField f, int v)
    {
        raw[2 * f] = uint8_t(v);
        raw[2 * f + 1] = uint8_t(v >> 8);
    }
    // The slot index of the page (read unsigned).
    int Texture() const { return int(uint16_t(raw[20] | raw[21] << 8)); }
};
static_assert(sizeof(TexturePageEntry) == 22 && alignof(TexturePageEntry) == 1);

// Bytes of a texture page entry: eleven int16 fields, the texture index last.
constexpr uint32_t kTexturePageEntrySize = sizeof(TexturePageEntry);
