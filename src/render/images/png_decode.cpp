// PNG decoding through libpng, from memory, into the one global decode state.
#include "render/images/image_decode.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "vm/calls/builtin_table.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>

// Decodes PNG data from memory into RGBA pixels, reads a PNG's size alone, and shrinks pixel
// arrays. ReadPNG does the libpng work and DecodeSaid adds the messages; Image_DecodePNG hands the
// resulting array to its caller, while ReadPNGFromMemory keeps it in s_state, optionally halved by
// the texture scale. That state holds a single image, so FreePNGData must run before another can
// be decoded that way. libpng errors jump back into the function that set the jump point, which
// releases what it had made.
int g_TextureScale = 1;

namespace {

// A cursor over the caller's bytes; at never exceeds size, so size - at cannot wrap.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // libpng expects exactly count bytes and has no short read, so running out must be an error.
    // png_error does not return, and the copy below is not reached.
    if (count > r->size - r->at) png_error(png, "read past the end of the data");
    std::memcpy(out, r->data + r->at, count);
    r->at += count;
}

// Errors end in the jump point without a message; warnings are not printed.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warn(png_structp, png_const_charp) {}

// Owns the pixels until FreePNGData. After halving, width and height describe only the used front
// part of the array.
struct PngState {
    uint32_t* pixels;
    int width, height;
};
// Null means no image is held; ReadPNGFromMemory decodes only in that case.
PngState* s_state;

bool SignatureOk(const uint8_t* data, size_t size)
{
    // The length is tested first because the comparison reads 8 bytes.
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        DebugConsole->Output("Not a PNG");
        return false;
    }
    return true;
}

// Decodes into a new pixel array; null on any failure, with *refusedOut set when the failure
// was memory refused for the pixels rather than bad data.
uint32_t* ReadPNG(const uint8_t* data, size_t size, int* width, int* height, bool* refusedOut)
{
    *refusedOut = false;
    if (!SignatureOk(data, size)) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    // Starts behind the 8 signature bytes that SignatureOk has checked. This must match
    // png_set_sig_bytes below, which tells libpng not to expect them.
    MemoryReader reader{data, size, 8};
    // Volatile because these are set after setjmp and read again when an error jumps back.
    uint32_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    volatile bool refused = false;
    // The failure branch for everything below. It is also entered directly when one of the info
    // structs could not be made.
    if (!info || !endInfo || setjmp(png_jmpbuf(png))) {
        MEMORY_FREE(pixels);
        MEMORY_FREE(rows);
        png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
        if (refusedOut) *refusedOut = refused;
        return nullptr;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    // Comes before the allocations, so a header claiming a huge image costs no pixel memory.
    if (!Image_SizeOk(w, h)) png_error(png, "image size refused");
    bool paletteAlpha = false;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_bytep alpha = nullptr;
        int count = 0;
        // Tells whether the palette carries alpha. If so, its expansion already yields four
        // channels and no filler byte is wanted.
        paletteAlpha = png_get_tRNS(png, info, &alpha, &count, nullptr) != 0 && count != 0;
    }
    // The steps from here bring every colour type to 8-bit RGBA: 16-bit samples lose their low
    // byte, small grey samples are widened, grey becomes RGB, and types without an alpha channel
    // get 255 as the fourth byte.
    if (depth == 16) png_set_strip_16(png);
    if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || (type == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Makes png_read_image run all passes of an interlaced image; it needs the complete image in
    // memory, hence one pointer per row.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Confirms that the conversions really gave 4 bytes per pixel. Wider rows would be written
    // past the end of the array.
    if (png_get_rowbytes(png, info) != png_size_t(w) * 4) png_error(png, "row size is not width x 4");
    pixels = static_cast<uint32_t*>(MEMORY_ALLOC(size_t(w) * h * 4));
    rows = static_cast<png_bytep*>(MEMORY_ALLOC(sizeof(png_bytep) * h));
    if (!pixels || !rows) {
        refused = true;
        png_error(png, "out of memory");
    }
    for (png_uint_32 y = 0; y < h; y++) rows[y] = reinterpret_cast<png_bytep>(pixels + size_t(y) * w);
    png_read_image(png, rows);
    MEMORY_FREE(rows);
    png_destroy_read_struct(&png, &info, &endInfo);
    *width = int(w);
    *height = int(h);
    return pixels;
}

} // namespace

bool Image_SizeOk(int64_t width, int64_t height)
{
    // Both sides are known to be positive before the casts to unsigned. 8192 x 8192 is exactly
    // 2^26 pixels and still passes.
    return width >= 1 && height >= 1 && uint64_t(width) * uint64_t(height) <= kMaxImagePixels;
}

namespace {

// Decodes into a new pixel array with the messages: null (and -1 x -1) for data it cannot
// decode; null with the built-in's out-of-memory line and errno ENOMEM when the pixels' memory
// is refused, as the data are sound.
uint32_t* DecodeSaid(const uint8_t* data, size_t size, int* width, int* height)
{
    bool refused = false;
    uint32_t* pixels = ReadPNG(data, size, width, height, &refused);
    if (pixels) return pixels;
    *width = *height = -1;
    if (refused)
        Function_ReportRefusal();
    else
        DebugConsole->Output("ReadPNG :: a PNG error occured");
    return nullptr;
}

} // namespace

// While an image is held, data, size and scale are ignored and the held image is returned. The
// pixels stay owned by the state, so the caller must not free them itself.
uint32_t* ReadPNGFromMemory(const uint8_t* data, size_t size, int* width, int* height, bool scale)
{
    if (!s_state) {
        int w = 0, h = 0;
        uint32_t* pixels = DecodeSaid(data, size, &w, &h);
        s_state = pixels ? new (std::nothrow) PngState{pixels, w, h} : nullptr;
        if (!s_state) {
            // Decoding worked but the small state record was refused, so the pixels have no owner
            // and are freed here.
            if (pixels) {
                MEMORY_FREE(pixels);
                Function_ReportRefusal();
            }
            *width = *height = -1;
            return nullptr;
        }
        // A scale of 4 runs the loop for s = 4 and s = 2, taking 64 x 64 to 32 x 32 and then 16 x
        // 16; a scale of 1 changes nothing. It stops early once a side is down to 1.
        if (scale)
            for (int s = g_TextureScale; s >= 2 && s_state->width >= 2 && s_state->height >= 2; s >>= 1) {
                int nw = s_state->width / 2, nh = s_state->height / 2;
                // Works in place: the array keeps its first allocation and the smaller image is
                // packed at its start.
                HalfTextureRGBA(nw, nh, s_state->pixels, s_state->width, s_state->height, s_state->pixels);
                s_state->width = nw;
                s_state->height = nh;
            }
    }
    *width = s_state->width;
    *height = s_state->height;
    return s_state->pixels;
}

// Decodes into locals first, so on failure the caller's width and height keep their values, unlike
// with ReadPNGFromMemory, which sets them to -1.
uint32_t* Image_DecodePNG(const uint8_t* data, size_t size, int* width, int* height)
{
    int w = 0, h = 0;
    uint32_t* pixels = DecodeSaid(data, size, &w, &h);
    if (pixels) {
        *width = w;
        *height = h;
    }
    return pixels;
}

// Pointers returned by ReadPNGFromMemory are invalid after this. Calling it with nothing held does
// nothing.
void FreePNGData()
{
    if (!s_state) return;
    MEMORY_FREE(s_state->pixels);
    delete s_state;
    s_state = nullptr;
}

// Reads the chunks before the image data and decodes no pixels, so a true answer does not promise
// that the image itself will decode.
bool ReadPNGSize(const uint8_t* data, size_t size, int* width, int* height)
{
    // Changed after setjmp and read after a possible jump, hence volatile.
    volatile bool ok = false;
    if (SignatureOk(data, size)) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        MemoryReader reader{data, size, 8};
        if (png && info && !setjmp(png_jmpbuf(png))) {
            png_set_read_fn(png, &reader, ReadFromMemory);
            png_set_sig_bytes(png, 8);
            png_read_info(png, info);
            png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
            if (Image_SizeOk(w, h)) {
                *width = int(w);
                *height = int(h);
                ok = true;
            }
        }
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    if (!ok) DebugConsole->Output("getTextureInfo :: a PNG error occured");
    return ok;
}

namespace {

// Halves (or otherwise shrinks) an image of n-byte pixels: each target pixel averages the 2x2
// source pixels at its 16.16 fixed-point position, clamped at the right and bottom edges.
void HalfTexture(int nw, int nh, uint8_t* d, int w, int h, const uint8_t* s, int n)
{
    if (nw < 1 || nh < 1 || w < 1 || h < 1) return;
    // Source pixels per target pixel in 16.16 fixed point. From width 5 to 2 the step is 2.5, so
    // the targets start at columns 0 and 2 and average columns 0-1 and 2-3; column 4 is not used.
    const uint32_t stepX = uint32_t((int64_t(w) << 16) / nw), stepY = uint32_t((int64_t(h) << 16) / nh);
    uint64_t sy = 0;
    for (int r = 0; r < nh; r++, sy += stepY) {
        int y0 = int(sy >> 16);
        if (y0 > h - 1) y0 = h - 1;
        // At the last row the same row is taken twice, so a source one pixel high still averages
        // four valid samples.
        int y1 = y0 + 1 < h ? y0 + 1 : y0;
        uint64_t sx = 0;
        for (int k = 0; k < nw; k++, sx += stepX) {
            int x0 = int(sx >> 16);
            if (x0 > w - 1) x0 = w - 1;
            int x1 = x0 + 1 < w ? x0 + 1 : x0;
            const uint8_t* p[4] = {s + (size_t(y0) * w + x0) * n, s + (size_t(y0) * w + x1) * n,
                                   s + (size_t(y1) * w + x0) * n, s + (size_t(y1) * w + x1) * n};
            // When shrinking in place, the target lies at or before the pixels still to be read,
            // so going through rows and columns in ascending order overwrites no source that is
            // needed later.
            uint8_t* out = d + (size_t(r) * nw + k) * n;
            // The sum is formed as int, so four bytes cannot overflow, and the division rounds
            // down: 255, 0, 0, 0 gives 63. Alpha is averaged like the colours, without weighting
            // them.
            for (int c = 0; c < n; c++) out[c] = uint8_t((p[0][c] + p[1][c] + p[2][c] + p[3][c]) / 4);
        }
    }
}

} // namespace

void HalfTextureRGBA(int nw, int nh, uint32_t* dst, int w, int h, const uint32_t* src)
{
    HalfTexture(nw, nh, reinterpret_cast<uint8_t*>(dst), w, h, reinterpret_cast<const uint8_t*>(src), 4);
}

// Takes tightly packed rows of width x 3 bytes, without padding at the row ends.
void HalfTextureRGB(int nw, int nh, uint8_t* dst, int w, int h, const uint8_t* src)
{
    DebugConsole->Output("HalfTextureRGB( %d, %d, 0x%X, %d,%d, 0x%X\n", nw, nh, unsigned(uintptr_t(dst)), w, h,
                         unsigned(uintptr_t(src)));
    HalfTexture(nw, nh, dst, w, h, src, 3);
}
