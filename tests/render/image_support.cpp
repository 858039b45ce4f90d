// Test images encoded with the real libraries.
#include "render/image_support.h"

#include <png.h>
#include <jpeglib.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// libpng calls this for each piece of output; the io pointer is the Bytes object given to
// png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// The output is already in memory, so there is nothing to flush.
void PngFlush(png_structp) {}

// giflib compares the returned count with the one it asked for, and treats a difference as a write
// error.
int GifWrite(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// giflib accepts colour maps whose size is a power of two, so the count is rounded up: 5 gives 8
// entries, all filled. Components wrap at 256, so entry 26 starts with 260 - 256 = 4.
ColorMapObject* Map(int count)
{
    int size = 2;
    while (size < count) size *= 2;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    for (int i = 0; i < size; i++) map->Colors[i] = GifColorType{uint8_t(i * 10), uint8_t(i * 10 + 1), uint8_t(i * 10 + 2)};
    return map;
}

} // namespace

Bytes MakePng(const PngSpec& s)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. A test image that cannot be encoded ends the
    // whole run.
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    // Three bytes make one entry; an incomplete triple at the end is dropped.
    for (size_t i = 0; i + 2 < s.palette.size(); i += 3) pal.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
    if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), int(s.trns.size()), nullptr);
    png_write_info(png, info);
    // The row size is derived from the samples, so it suits any bit depth: 12 bytes for two RGB
    // rows give 6 each. The height must not be 0.
    const size_t rowBytes = s.samples.size() / size_t(s.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < s.height; y++) rows.push_back(const_cast<png_bytep>(s.samples.data() + rowBytes * y));
    // png_write_image handles the interlace passes itself, so the rows are passed once in normal
    // order.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes MakeRgbaPng(int width, int height, const std::vector<uint32_t>& pixels)
{
    PngSpec s;
    s.width = width;
    s.height = height;
    // The PngSpec defaults already mean 8-bit RGBA, so there are four bytes to a pixel. The words
    // are copied in memory order.
    s.samples.resize(pixels.size() * 4);
    std::memcpy(s.samples.data(), pixels.data(), s.samples.size());
    return MakePng(s);
}

Bytes MakeJpeg(int width, int height, int components, const uint8_t* colour)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The standard error handler exits the process on a fatal error, so no return values are
    // checked below.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates one with malloc and grows it as needed; freeing it is
    // left to the caller.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it has to be set beforehand; the quality then
    // adjusts those defaults.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(width) * components);
    for (int x = 0; x < width; x++) std::memcpy(&row[size_t(x) * components], colour, size_t(components));
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // mem and size are final only after jpeg_finish_compress. jpeg_destroy_compress does not
    // release the buffer, hence the separate free.
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

Bytes MakeGif(const GifSpec& s)
{
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &err);
    ColorMapObject* global = s.globalColours ? Map(s.globalColours) : nullptr;
    // Selects GIF89a, the version that has the graphic control extension. It must precede the
    // screen descriptor.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, s.screenWidth, s.screenHeight, 8, 0, global);
    if (s.transparent >= 0) {
        // The flag byte 1 says a transparent index is present, two zero bytes are the delay, and
        // the last byte is the index. The extension applies to the image that follows it.
        GifByteType ext[4] = {1, 0, 0, GifByteType(s.transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    ColorMapObject* local = s.localColours ? Map(s.localColours) : nullptr;
    EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, false, local);
    for (int y = 0; y < s.height; y++)
        EGifPutLine(gif, const_cast<GifPixelType*>(s.raster.data() + size_t(y) * s.width), s.width);
    // Closing writes the trailer byte, so out is complete only after this call.
    EGifCloseFile(gif, &err);
    // giflib made its own copies of the maps, so these are still ours to free; GifFreeMapObject
    // accepts null.
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    return out;
}

Bytes MakeRaw(int width, int height, uint32_t kind, const std::vector<uint32_t>& pixels)
{
    // Sixteen header bytes: the tag, then width, height and kind as 32-bit words. The kind does
    // not alter what is stored, which is four bytes per entry of pixels.
    Bytes out(16);
    std::memcpy(out.data(), "RAW ", 4);
    const uint32_t words[3] = {uint32_t(width), uint32_t(height), kind};
    std::memcpy(out.data() + 4, words, 12);
    const auto* p = reinterpret_cast<const uint8_t*>(pixels.data());
    out.insert(out.end(), p, p + pixels.size() * 4);
    return out;
}
