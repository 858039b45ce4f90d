// GIF decoding through giflib from memory: the first image only, placed on the logical
// screen; pixels outside its rectangle and indices past its colour map are transparent black.
#include "render/images/image_decode.h"

#include "core/memory/memory.h"
#include "vm/calls/builtin_table.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstring>

namespace {

// Decodes a GIF held in memory into a new pixel array the size of its logical screen.
// ReadGIFFromMemory gives giflib a cursor over the caller's bytes, lets it read the whole file,
// then copies the first image through its colour map, with TransparentIndex naming the colour that
// gets alpha 0. The cursor never passes the size, which keeps the subtraction in ReadFromMemory
// from wrapping.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// At the end of the data it delivers fewer bytes than asked; giflib takes the short count as a
// read error.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    if (count <= 0) return 0;
    size_t n = size_t(count);
    if (n > r->size - r->at) n = r->size - r->at;
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
    return int(n);
}

int TransparentIndex(const SavedImage& image)
{
    // -1 equals no raster index, so without a transparency flag every drawn pixel is opaque. If
    // several control blocks match, the last one counts.
    int index = -1;
    for (int i = 0; i < image.ExtensionBlockCount; i++) {
        const ExtensionBlock& b = image.ExtensionBlocks[i];
        if (b.Function == GRAPHICS_EXT_FUNC_CODE && b.ByteCount == 4 && b.Bytes && (b.Bytes[0] & 1))
            index = b.Bytes[3];
    }
    return index;
}

} // namespace

uint32_t* ReadGIFFromMemory(const uint8_t* data, size_t size, int* width, int* height)
{
    if (!data || size == 0) return nullptr;
    MemoryReader reader{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (!gif) return nullptr;
    uint32_t* pixels = nullptr;
    // DGifSlurp reads all images, so an error it reports in a later one also gives null. The size
    // check comes before the allocation and bounds it to 256 MB.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 && Image_SizeOk(gif->SWidth, gif->SHeight)) {
        const SavedImage& image = gif->SavedImages[0];
        const GifImageDesc& d = image.ImageDesc;
        // An image's own colour map takes precedence over the screen's.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (map && map->Colors && image.RasterBits && d.Width >= 0 && d.Height >= 0) {
            const int w = gif->SWidth, h = gif->SHeight, transparent = TransparentIndex(image);
            pixels = static_cast<uint32_t*>(MEMORY_ALLOC(size_t(w) * size_t(h) * 4));
            if (!pixels) {
                Function_ReportRefusal();
            } else {
                std::memset(pixels, 0, size_t(w) * size_t(h) * 4);
                for (int y = 0; y < d.Height; y++) {
                    const int sy = d.Top + y;
                    // Clips the image to the screen: with Top 90 on a screen 100 high, rows 0 to 9
                    // of a 20-row image land on 90 to 99 and the rest are dropped.
                    if (sy < 0 || sy >= h) continue;
                    for (int x = 0; x < d.Width; x++) {
                        const int sx = d.Left + x;
                        if (sx < 0 || sx >= w) continue;
                        const int i = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                        if (i >= map->ColorCount) continue;
                        const GifColorType& c = map->Colors[i];
                        auto* out = reinterpret_cast<uint8_t*>(pixels + size_t(sy) * w + sx);
                        out[0] = c.Red;
                        out[1] = c.Green;
                        out[2] = c.Blue;
                        out[3] = i == transparent ? 0 : 255;
                    }
                }
                *width = w;
                *height = h;
            }
        }
    }
    // Frees the raster and colour maps that image, d and map point into, so it must come after the
    // copy.
    DGifCloseFile(gif, &error);
    return pixels;
}
