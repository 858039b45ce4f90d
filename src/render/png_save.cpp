// PNG files from read-back pixels.
#include "render/png_save.h"

#include "core/console.h"
#include "core/memory.h"
#include "platform/save_area.h"
#include "render/image_decode.h"

// Encodes the pixels to a PNG held wholly in memory, writes it in one call, and frees it whether
// or not the write succeeded. Bad arguments, a failed encode and a failed write each print their
// own message and return false.
bool GR_SavePixelsAsPNG(const uint32_t* pixels, int width, int height, const char* fileName)
{
    if (!pixels || width <= 0 || height <= 0 || !fileName) {
        DebugConsole->Output("[write_png_file] Error during writing header\n");
        return false;
    }
    size_t size = 0;
    uint8_t* png = EncodePNG(pixels, width, height, &size);
    if (!png) {
        DebugConsole->Output("[write_png_file] Error during writing bytes\n");
        return false;
    }
    const bool ok = LoadSave_WriteFile(fileName, png, size);
    MEMORY_FREE(png);
    if (!ok) DebugConsole->Output("[write_png_file] File %s could not be opened for writing\n", fileName);
    return ok;
}
