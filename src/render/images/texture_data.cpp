// Headers of texture image data and CPU mip-maps.
#include "render/images/texture_data.h"

#include "core/memory/memory.h"
#include "render/backend/gl_api.h"
#include "render/images/image_decode.h"
#include "render/backend/textures.h"

#include <cstring>

namespace {

// Recognises texture data by its leading bytes and shrinks pixels level by level for mip-maps.
// Header numbers are read byte by byte as little-endian, so data needs no alignment. BuildMipMaps
// runs MipLevelDown repeatedly, each level made from the one before, and uploads each result.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Rounds down but never below 1: 5 gives 2, and 1 stays 1.
int Half(int side) { return side <= 1 ? 1 : side / 2; }

} // namespace

TextureSourceInfo TextureSource_Inspect(const uint8_t* data, size_t size)
{
    TextureSourceInfo info{TextureSourceKind::None, 0, 0, 0, nullptr};
    if (!data) return info;
    // Data with the PNG signature is never tried as another kind, even when its size cannot be
    // read.
    if (size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
        int w = 0, h = 0;
        if (ReadPNGSize(data, size, &w, &h)) info = {TextureSourceKind::PNG, w, h, 0, nullptr};
        return info;
    }
    if (size >= 16 && std::memcmp(data, "RAW ", 4) == 0) {
        const uint32_t w = Get32(data + 4), h = Get32(data + 8), kind = Get32(data + 12);
        // Computed in 64 bits so large header values do not wrap at 32: 64 x 32 of kind 1 needs 16
        // + 4096 = 4112 bytes.
        const uint64_t bytes = 16 + uint64_t(w) * uint64_t(h) * (kind == 1 ? 2 : 4);
        // rawPixels points into data, so it is valid only as long as the caller keeps data.
        if (Image_SizeOk(w, h) && bytes <= size) info = {TextureSourceKind::Raw, int(w), int(h), kind, data + 16};
        return info;
    }
    if (size >= 52 && std::memcmp(data + 44, "PVR!", 4) == 0) {
        // Height comes before width in this header.
        const uint32_t h = Get32(data + 4), w = Get32(data + 8);
        if (Image_SizeOk(w, h)) info = {TextureSourceKind::PVR, int(w), int(h), 0, nullptr};
    }
    return info;
}

void MipLevelDown(const uint8_t* src, int w, int h, uint8_t* dst)
{
    const int nw = Half(w), nh = Half(h);
    if (w == 1 || h == 1) {
        // A line: pairs of consecutive pixels.
        const int n = nw > nh ? nw : nh, len = w > h ? w : h;
        // A 1 x 5 line gives two pixels, from 0 and 1 and from 2 and 3; the fifth is dropped.
        for (int i = 0; i < n; i++) {
            const uint8_t* a = src + size_t(2 * i < len ? 2 * i : len - 1) * 4;
            const uint8_t* b = src + size_t(2 * i + 1 < len ? 2 * i + 1 : len - 1) * 4;
            for (int c = 0; c < 4; c++) dst[size_t(i) * 4 + c] = uint8_t((a[c] + b[c]) >> 1);
        }
        return;
    }
    for (int y = 0; y < nh; y++)
        for (int x = 0; x < nw; x++) {
            const uint8_t* p = src + (size_t(2 * y) * w + 2 * x) * 4;
            const uint8_t* q = p + size_t(w) * 4;
            for (int c = 0; c < 4; c++)
                dst[(size_t(y) * nw + x) * 4 + c] = uint8_t((p[c] + p[4 + c] + q[c] + q[4 + c]) >> 2);
        }
}

void BuildMipMaps(PlatformTexture* t, int w, int h, const uint32_t* pixels)
{
    if (!pixels || w < 1 || h < 1) return;
    // Level 1 is the largest level made here, so its size is enough for both buffers.
    const size_t scratch = size_t(Half(w)) * size_t(Half(h)) * 4;
    auto* a = static_cast<uint8_t*>(MEMORY_ALLOC(scratch));
    auto* b = static_cast<uint8_t*>(MEMORY_ALLOC(scratch));
    if (a && b) {
        const uint8_t* from = reinterpret_cast<const uint8_t*>(pixels);
        uint8_t* to = a;
        for (int level = 1; w > 1 || h > 1; level++) {
            MipLevelDown(from, w, h, to);
            w = Half(w);
            h = Half(h);
            g_GL.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, to);
            from = to;
            // The two buffers swap roles, because a level must not overwrite the one it is read
            // from.
            to = to == a ? b : a;
        }
        t->flags |= kTexHasMips;
    }
    MEMORY_FREE(a);
    MEMORY_FREE(b);
}
