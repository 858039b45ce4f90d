// Image data a texture is made from (PNG, "RAW " or PVR), read only as far as its header
// until the texture is first used, and the mip-maps built on the CPU when it is uploaded.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformTexture;

enum class TextureSourceKind { None, PNG, Raw, PVR };

struct TextureSourceInfo {
    TextureSourceKind kind;
    int width, height;
    uint32_t rawKind;            // "RAW ": 1 = 16-bit 4-4-4-4 pixels, else 32-bit RGBA
    const uint8_t* rawPixels;    // "RAW ": the pixels after the 16-byte header
};

// The kind and size of image data, reading only its header. "RAW " counts only when all its
// pixels lie within size, PVR only when its header does; anything else (a damaged PNG header
// among them) is kind None with size 0.
TextureSourceInfo TextureSource_Inspect(const uint8_t* data, size_t size);

// Uploads levels 1, 2 ... of a level-0 image of w x h pixels bound on the active stage, down
// to 1 x 1, and marks the texture as having mip-maps.
void BuildMipMaps(PlatformTexture* t, int width, int height, const uint32_t* pixels);
// One mip level: each pixel averages the 2 x 2 block above it (pairs for a one-pixel-wide
// or -high level); the level size is side / 2, at least 1.
void MipLevelDown(const uint8_t* src, int width, int height, uint8_t* dst);
