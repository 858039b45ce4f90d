// JPEG decoding through libjpeg from memory; a libjpeg error returns null through a jump
// point instead of ending the process.
#include "render/images/image_decode.h"

#include "core/memory/memory.h"
#include "vm/calls/builtin_table.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// Decodes a JPEG held in memory into a new RGBA array, one scanline at a time through a row
// buffer. Errors from libjpeg and refused allocations both go through ErrorExit, which jumps back
// into ReadJPEGFromMemory, where the buffers and the decoder are released and null is returned.
struct JumpErrors {
    // Must stay the first member: libjpeg knows only this part, and ErrorExit casts its address
    // back to the whole struct.
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg requires that this handler does not return, as it would otherwise carry on with a broken
// state.
void ErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<JumpErrors*>(info->err)->jump, 1);
}

// Replaces the standard handler, which prints to stderr.
void NoMessage(j_common_ptr) {}

} // namespace

uint32_t* ReadJPEGFromMemory(const uint8_t* data, size_t size, int* width, int* height)
{
    if (!data || size == 0) return nullptr;
    jpeg_decompress_struct info;
    JumpErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.output_message = NoMessage;
    // These locals change after setjmp, so they are volatile to hold their current values when the
    // jump point reads them.
    uint32_t* volatile pixels = nullptr;
    uint8_t* volatile row = nullptr;
    volatile bool refused = false;
    if (setjmp(errors.jump)) {
        MEMORY_FREE(pixels);
        MEMORY_FREE(row);
        jpeg_destroy_decompress(&info);
        // The data are sound when only their pixels' memory was refused: said, not called bad.
        if (refused) {
            Function_ReportRefusal();
        }
        return nullptr;
    }
    jpeg_create_decompress(&info);
    // libjpeg reads from the caller's bytes directly, so they must stay in place until decoding
    // ends.
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    int header;
    while ((header = jpeg_read_header(&info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {}
    // Checks the size from the header before jpeg_start_decompress sets up its working memory.
    if (header != JPEG_HEADER_OK || !Image_SizeOk(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    const int w = int(info.output_width), h = int(info.output_height), comps = info.output_components;
    if (!Image_SizeOk(w, h)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    row = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(w) * size_t(comps)));
    pixels = static_cast<uint32_t*>(MEMORY_ALLOC(size_t(w) * size_t(h) * 4));
    // One of the two may have succeeded; the jump point releases both.
    if (!row || !pixels) {
        refused = true;
        ErrorExit(reinterpret_cast<j_common_ptr>(&info));
    }
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) ErrorExit(reinterpret_cast<j_common_ptr>(&info));
        auto* out = reinterpret_cast<uint8_t*>(pixels + y * size_t(w));
        for (int x = 0; x < w; x++, out += 4) {
            const uint8_t* in = row + size_t(x) * comps;
            // Greyscale: the single sample is repeated in red, green and blue.
            if (comps == 1) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
            } else if (comps == 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            } else if (comps == 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = in[3];
            }
        }
    }
    // May still raise an error and jump, so row is freed only afterwards; freeing it earlier would
    // make the jump point free it a second time.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MEMORY_FREE(row);
    *width = w;
    *height = h;
    return pixels;
}
