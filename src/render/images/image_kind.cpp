// Choosing a decoder by the data's first bytes, and the in-memory PNG encoder.
#include "render/images/image_decode.h"

#include "core/memory/memory.h"
#include "vm/calls/builtin_table.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

// Picks a decoder by the data's leading bytes and encodes RGBA pixels as a PNG in memory. Whatever
// is neither JPEG nor GIF counts as PNG, so unknown data is turned away by the PNG decoder's
// signature check. EncodePNG lets libpng push its output through WriteToMemory into a growing
// block, and an error on the way jumps back to one clean-up branch.
ImageKind Image_KindOf(const uint8_t* data, size_t size)
{
    if (data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageKind::JPEG;
    if (data && size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return ImageKind::GIF;
    return ImageKind::PNG;
}

uint32_t* Image_Decode(const uint8_t* data, size_t size, int* width, int* height)
{
    switch (Image_KindOf(data, size)) {
    case ImageKind::JPEG: return ReadJPEGFromMemory(data, size, width, height);
    case ImageKind::GIF: return ReadGIFFromMemory(data, size, width, height);
    case ImageKind::PNG: break;
    }
    return Image_DecodePNG(data, size, width, height);
}

namespace {

// The growing output block: the first size bytes are written, and size never exceeds capacity.
struct MemoryWriter {
    uint8_t* data;
    size_t size, capacity;
    bool failed;
};

void WriteToMemory(png_structp png, png_bytep bytes, png_size_t count)
{
    auto* w = static_cast<MemoryWriter*>(png_get_io_ptr(png));
    if (w->size + count > w->capacity) {
        // Doubles from 4096 until the new bytes fit: with 4000 bytes held in 4096, a write of 9000
        // needs 13000, so the capacity goes through 8192 to 16384.
        size_t grown = w->capacity ? w->capacity * 2 : 4096;
        while (grown < w->size + count) grown *= 2;
        auto* moved = static_cast<uint8_t*>(MEMORY_REALLOC(w->data, grown));
        // w->data still names the old block here, so the clean-up in EncodePNG has it to free.
        // png_error does not return.
        if (!moved) {
            Function_ReportRefusal();
            png_error(png, "out of memory");
        }
        w->data = moved;
        w->capacity = grown;
    }
    std::memcpy(w->data + w->size, bytes, count);
    w->size += count;
}

// The bytes are already in the block after each write, so there is nothing to flush.
void FlushMemory(png_structp) {}

} // namespace

uint8_t* EncodePNG(const uint32_t* pixels, int width, int height, size_t* outSize)
{
    if (!pixels || !Image_SizeOk(width, height)) return nullptr;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    MemoryWriter writer{nullptr, 0, 0, false};
    // Volatile because it changes after setjmp; an ordinary local would have an indeterminate
    // value once libpng jumps back.
    png_bytep* volatile rows = nullptr;
    // Reached either directly, when info could not be made, or by a jump from any libpng error
    // below.
    if (!info || setjmp(png_jmpbuf(png))) {
        MEMORY_FREE(rows);
        MEMORY_FREE(writer.data);
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return nullptr;
    }
    png_set_write_fn(png, &writer, WriteToMemory, FlushMemory);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    rows = static_cast<png_bytep*>(MEMORY_ALLOC(sizeof(png_bytep) * size_t(height)));
    if (!rows) {
        Function_ReportRefusal();
        png_error(png, "out of memory");
    }
    // The rows point straight into the caller's pixels without a copy; the cast only satisfies
    // libpng's non-const row type.
    for (int y = 0; y < height; y++)
        rows[y] = const_cast<png_bytep>(reinterpret_cast<const uint8_t*>(pixels + size_t(y) * size_t(width)));
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    MEMORY_FREE(rows);
    png_destroy_write_struct(&png, &info);
    *outSize = writer.size;
    // The caller takes over the block, whose capacity may be larger than the size reported.
    return writer.data;
}
