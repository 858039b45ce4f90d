// PNG files from read-back pixels.
#include "render/images/png_save.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/files/save_area.h"
#include "render/images/image_decode.h"
#include "render/draw/screen_clear.h"

#include <memory>

// Builds the whole PNG in memory with EncodePNG and only then passes it to LoadSave_WriteFile, so
// a failed encode never reaches the file. Bad arguments, a failed encode and a failed write each
// print their own message and return false. GR_SaveScreenRect feeds screen pixels into the same
// path and returns silently for an empty rectangle or a failed grab.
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

void GR_SaveScreenRect(const char* fileName, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    std::unique_ptr<uint32_t[]> pixels(Graphics_GrabScreenRect(x, y, width, height));
    if (!pixels) return;
    // The count is formed in 64 bits because width times height can exceed an int.
    for (int64_t i = 0, n = int64_t(width) * height; i < n; i++) pixels[i] |= 0xFF000000u;
    GR_SavePixelsAsPNG(pixels.get(), width, height, fileName);
}
