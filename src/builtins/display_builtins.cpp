// Built-ins of the display family: saving the screen as a PNG file.
#include "builtins/graphics_families.h"

#include "platform/window_ops.h"
#include "render/png_save.h"
#include "render/screen_clear.h"
#include "script/value.h"
#include "vm/arg_getters.h"
#include "vm/builtin_table.h"

#include <memory>

namespace {

// Saves the whole window or a part of it as an opaque PNG. Both handlers end in SaveScreen, which
// grabs the pixels, sets their alpha and writes the file; F_ScreenSavePart first cuts the
// requested rectangle down to the window.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

// Saves the window rectangle with every pixel opaque; nothing for an empty one.
void SaveScreen(const char* name, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0) return;
    std::unique_ptr<uint32_t[]> pixels(Graphics_GrabScreenRect(x, y, w, h));
    if (!pixels) return;
    // The count is formed in 64 bits because w times h can exceed int.
    for (int64_t i = 0, n = int64_t(w) * h; i < n; i++) pixels[i] |= 0xFF000000u;
    GR_SavePixelsAsPNG(pixels.get(), w, h, name);
}

BUILTIN(F_ScreenSave)
{
    (void)result;
    SaveScreen(GetArgString(args, 0), 0, 0, Window_GetWidth(), Window_GetHeight());
}

BUILTIN(F_ScreenSavePart)
{
    (void)result;
    const char* name = GetArgString(args, 0);
    // The 64-bit type keeps the sums below from overflowing on extreme script values.
    int64_t x = GetArgInt32(args, 1), y = GetArgInt32(args, 2), w = GetArgInt32(args, 3), h = GetArgInt32(args, 4);
    // The part left of the window is cut off: x -10 with w 100 becomes x 0 with w 90. This
    // precedes the right-hand limit, which needs the corrected x.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    // In a 640 wide window, x 600 with w 100 leaves 40. An x beyond the edge makes w negative, and
    // the test below then ends the call.
    if (w > Window_GetWidth() - x) w = Window_GetWidth() - x;
    if (h > Window_GetHeight() - y) h = Window_GetHeight() - y;
    if (w <= 0 || h <= 0) return;
    SaveScreen(name, int(x), int(y), int(w), int(h));
}

#undef BUILTIN

}  // namespace

void GraphicsFns_RegisterDisplay()
{
    Function_Add("screen_save", F_ScreenSave, 1, 0);
    Function_Add("screen_save_part", F_ScreenSavePart, 5, 0);
}
