// Textures of vector data: decoded bitmap items and rendered gradients, and their release.
#include "assets/vector_textures.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/vector_data.h"
#include "core/memory/memory.h"
#include "render/images/image_decode.h"
#include "render/draw/texture_slots.h"

namespace {

// Byte c of a colour word (0 red .. 3 alpha).
uint32_t Channel(uint32_t colour, int c) { return (colour >> (8 * c)) & 0xFF; }

// Gives `slot`/`platform` the texture of width x height pixels.
void MakeTexture(const uint32_t* pixels, int32_t width, int32_t height, int32_t* slot, PlatformTexture** platform)
{
    *slot = GR_Texture_CreateFromPixels(width, height, reinterpret_cast<const uint8_t*>(pixels),
                                        size_t(width) * size_t(height) * 4);
    // A negative handle stands for no texture. Both outputs are set on either path, so a failed
    // creation leaves -1 and null, the same state Vector_FreeTextures leaves behind.
    if (*slot >= 0 && GR_Texture_Exists(*slot)) {
        *platform = GR_Texture_GetPlatformTexture(*slot);
    } else {
        *slot = -1;
        *platform = nullptr;
    }
}

// Inflates the alpha block into the pixels' alpha bytes; an inflated block longer than the
// pixels is cut there.
void ApplyAlpha(const uint8_t* compressed, uint32_t length, uint32_t* pixels, size_t count)
{
    std::vector<uint8_t> alpha(count);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return;
    z.next_in = const_cast<uint8_t*>(compressed);
    z.avail_in = length;
    z.next_out = alpha.data();
    z.avail_out = uInt(count);
    inflate(&z, Z_FINISH);
    // A block that ends early or breaks off still supplies the bytes inflated so far; pixels past
    // them keep the alpha they were decoded with.
    const size_t got = count - z.avail_out;
    inflateEnd(&z);
    for (size_t i = 0; i < got; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | (uint32_t(alpha[i]) << 24);
}

uint32_t* Jpeg(const VectorBitmapBytes& b, bool withTables, int* w, int* h)
{
    if (!withTables || b.tables == nullptr)
        return ReadJPEGFromMemory(b.data, b.dataLength, w, h);
    // The tables go first because a JPEG decoder must have read them before the scan data that
    // refers to them.
    std::vector<uint8_t> joined(b.tables, b.tables + b.tablesLength);
    joined.insert(joined.end(), b.data, b.data + b.dataLength);
    return ReadJPEGFromMemory(joined.data(), joined.size(), w, h);
}

// Palette (5, 8) or raw (6, 7, 9) pixels as a new array, or null when the data cannot fill it.
uint32_t* Stored(const VectorBitmapBytes& b)
{
    if (!Image_SizeOk(b.width, b.height))
        return nullptr;
    const size_t w = size_t(b.width), h = size_t(b.height);
    const bool palette = b.format == 5 || b.format == 8;
    // Palette rows are padded to a multiple of four bytes, raw rows hold four bytes per pixel: a
    // width of 5 gives 8 bytes of palette indices or 20 bytes of raw pixels.
    const size_t row = palette ? (w + 3) & ~size_t(3) : w * 4;
    // Compared in 64 bits before any pixel is read, so each row offset below stays inside the
    // data. Bytes beyond the last row are ignored.
    if (uint64_t(row) * h > b.dataLength)
        return nullptr;
    auto* px = static_cast<uint32_t*>(MEMORY_ALLOC(w * h * 4));
    if (px == nullptr)
        return nullptr;
    // Four bytes make an entry and a remainder is dropped: 10 palette bytes give 2 entries, so
    // index 2 is already out of range.
    const uint32_t entries = b.paletteLength / 4;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            if (!palette) {
                std::memcpy(&px[y * w + x], b.data + y * row + x * 4, 4);
                continue;
            }
            const uint8_t index = b.data[y * row + x];
            if (index >= entries) {
                // One bad index gives up the whole bitmap. The array must be released here, since
                // the caller gets null and cannot do it.
                MEMORY_FREE(px);
                return nullptr;
            }
            std::memcpy(&px[y * w + x], b.palette + size_t(index) * 4, 4);
        }
    return px;
}

}  // namespace

// Turns the bytes into a pixel array, uploads it and releases the array again. An unknown format
// or a failed decode leaves px null, and then the item's texture and size fields are not touched.
void VectorTextures_Bitmap(const VectorBitmapBytes& b, VectorItem* item)
{
    int w = 0, h = 0;
    uint32_t* px = nullptr;
    bool png = false;
    switch (b.format) {
    case 0: px = Jpeg(b, true, &w, &h); break;
    case 1: px = Jpeg(b, false, &w, &h); break;
    case 2:
        px = Jpeg(b, false, &w, &h);
        // JPEG pixels carry no alpha, so it comes as a separate zlib block. It can be applied only
        // after decoding, because the decoded size bounds how much of it is used.
        if (px)
            ApplyAlpha(b.alpha, b.alphaLength, px, size_t(w) * size_t(h));
        break;
    case 3:
        px = ReadPNGFromMemory(b.data, b.dataLength, &w, &h, false);
        png = true;
        break;
    case 4: px = ReadGIFFromMemory(b.data, b.dataLength, &w, &h); break;
    case 5: case 6: case 7: case 8: case 9:
        px = Stored(b);
        w = b.width;
        h = b.height;
        break;
    default: break;
    }
    if (px != nullptr && w > 0 && h > 0) {
        MakeTexture(px, w, h, &item->texture, &item->platform);
        item->width = w;
        item->height = h;
    }
    // PNG pixels are released through FreePNGData, even when the decode returned null; the other
    // decoders' arrays go back through MEMORY_FREE.
    if (png)
        FreePNGData();
    else if (px)
        MEMORY_FREE(px);
}

// Blends the two stops around t, clamped to 0..255, and relies on stops sorted by rising ratio. No
// stops give 0, which is transparent black; outside the outer stops the nearer end colour holds.
uint32_t VectorGradient_ColourAt(const VectorFill& f, int32_t t)
{
    t = t < 0 ? 0 : t > 255 ? 255 : t;
    if (f.stops.empty())
        return 0;
    if (t < f.stops[0].ratio)
        return f.stops[0].colour;
    // Starts at 1 so that stop i - 1 exists. A single stop falls straight through to the last
    // colour.
    size_t i = 1;
    while (i < f.stops.size() && f.stops[i].ratio < t)
        ++i;
    if (i >= f.stops.size())
        return f.stops.back().colour;
    const int64_t r0 = f.stops[i - 1].ratio, r1 = f.stops[i].ratio;
    const uint32_t c0 = f.stops[i - 1].colour, c1 = f.stops[i].colour;
    // Weight of the second stop in 256ths: ratios 0 and 200 with t = 50 give 64, so a channel
    // going from 0 to 255 becomes 63. Stops sharing a ratio get 0, which avoids dividing by zero.
    const int64_t e = r1 == r0 ? 0 : (int64_t(t) - r0) * 256 / (r1 - r0);
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const int64_t v = (e * Channel(c1, c)) / 256 + (int64_t(Channel(c0, c)) * (256 - e)) / 256;
        out |= uint32_t(v & 0xFF) << (8 * c);
    }
    return out;
}

void VectorTextures_Gradient(VectorFill* f)
{
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (f->gradientKind == 0) {
        w = 256, h = 1;
        px.resize(256);
        for (int32_t i = 0; i < 256; ++i)
            px[size_t(i)] = VectorGradient_ColourAt(*f, i);
    } else if (f->gradientKind == 1) {
        w = h = 64;
        px.resize(64 * 64);
        for (int32_t i = 0; i < 64; ++i)
            for (int32_t j = 0; j < 64; ++j) {
                // Texel (31, 31) is the centre and a distance of 31 reaches t = 255. Column 63 of
                // that row lies 32 away and gives 263, which ColourAt clamps, as it does for the
                // corners.
                const float d = std::sqrt(float((j - 31) * (j - 31) + (i - 31) * (i - 31)));
                px[size_t(i) * 64 + size_t(j)] = VectorGradient_ColourAt(*f, int32_t(d / 31.0f * 255.0f));
            }
    } else {
        return;
    }
    MakeTexture(px.data(), w, h, &f->texture, &f->platform);
}

// Resetting each handle to -1 after the release lets a second call pass over it. Handle 0 is a
// real texture, hence the tests for >= 0.
void Vector_FreeTextures(VectorData* v)
{
    if (v == nullptr)
        return;
    for (VectorItem& item : v->items) {
        if (item.texture >= 0)
            GR_Texture_Free(item.texture);
        item.texture = -1;
        item.platform = nullptr;
        for (VectorStyleGroup& g : item.groups)
            for (VectorFill& f : g.fills) {
                if (f.texture >= 0)
                    GR_Texture_Free(f.texture);
                f.texture = -1;
                f.platform = nullptr;
            }
    }
}
