// Built-ins of the display family: the display's size and mode (requests accepted without
// changing the mode, each resetting the graphics device), the pointer on the display, the
// Draw-event switch, timing settings, and saving the screen as a PNG file. The window names
// between them live in window_builtins.cpp.
#include "builtins/graphics/graphics_families.h"

#include "platform/window/window_ops.h"
#include "render/backend/device.h"
#include "render/state/graphics_frame.h"
#include "render/images/png_save.h"
#include "render/state/window_mapping.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/run/main_loop.h"
#include "world/gamefile/options.h"

#include <iterator>

namespace {

// Turns script calls on the display into calls on the window and graphics layers. A handler gets a
// result slot and an argument array, reads its arguments by index, and either stores a real in the
// result or leaves the slot alone. The Entry tables tie script names to these handlers, and
// GraphicsFns_RegisterDisplay hands them to the built-in table. Values that must outlast a call go
// to s_timingMethod, g_GameOptions, g_RunGlobals or g_RunTiming, where later calls or the main
// loop can pick them up.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

// Written only by F_DisplaySetTimingMethod, whose test keeps it at 0 or 1. Reads 0 until a script
// sets it.
int32_t s_timingMethod = 0;   // the method last set (0 or 1)

BUILTIN(F_DisplayGetWidth) { SetReal(*result, Display_GetWidth()); }
BUILTIN(F_DisplayGetHeight) { SetReal(*result, Display_GetHeight()); }
BUILTIN(F_DisplayGetColourDepth) { SetReal(*result, Graphics_GetDisplayColourDepth()); }
BUILTIN(F_DisplayGetFrequency) { SetReal(*result, Graphics_GetDisplayFrequency()); }
BUILTIN(F_DisplayGetOrientation) { SetReal(*result, 0); }

// The mode requests change nothing here but reset the device (every surface goes with it).
BUILTIN(F_DisplaySetSize)
{
    // The answer is stored before the reset, so the script receives what the request returned.
    SetReal(*result, Graphics_DisplaySetSize(GetArgInt32(args, 0), GetArgInt32(args, 1)));
    GR_D3D_Reset();
}

BUILTIN(F_DisplaySetColourDepth)
{
    SetReal(*result, Graphics_DisplaySetColourDepth(GetArgInt32(args, 0)));
    GR_D3D_Reset();
}

BUILTIN(F_DisplaySetFrequency)
{
    SetReal(*result, Graphics_DisplaySetFrequency(GetArgInt32(args, 0)));
    GR_D3D_Reset();
}

BUILTIN(F_DisplaySetAll)
{
    SetReal(*result, SetDisplayModeM(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2),
                                     GetArgInt32(args, 3)));
    GR_D3D_Reset();
}

// Registered with four arguments, none of which is read: the answer comes from
// Graphics_DisplayTestAll alone.
BUILTIN(F_DisplayTestAll) { SetReal(*result, Graphics_DisplayTestAll()); }

// The device is reset at the next tick.
BUILTIN(F_DisplayReset)
{
    (void)result;
    // Only argument 1 is passed on, as a bool; argument 0 is not read.
    Graphics_DisplayReset(GetArgBool(args, 1));
    // The mode setters reset the device inside the call, while this one just arms a countdown.
    // Repeated calls store the same 1 again, so they do not add up.
    g_RunTiming.displayResetCountdown = 1;
}

BUILTIN(F_DisplayMouseGetX) { SetReal(*result, Graphics_DisplayMouseGetX()); }
BUILTIN(F_DisplayMouseGetY) { SetReal(*result, Graphics_DisplayMouseGetY()); }
BUILTIN(F_DisplayMouseSet)
{
    (void)result;
    Graphics_DisplayMouseSet(GetArgInt32(args, 0), GetArgInt32(args, 1));
}

BUILTIN(F_DrawEnableDrawEvent)
{
    (void)result;
    g_RunGlobals.drawEvents = GetArgBool(args, 0);
}

// Shared by the two getters that have a fixed answer of 0 here, the vertex buffer method and the
// alternate sync.
BUILTIN(F_Zero) { SetReal(*result, 0); }
// Keeps names callable that have no effect here. The argument is ignored and the result is not
// written.
BUILTIN(F_Nothing) { (void)result, (void)args; }

BUILTIN(F_DisplaySetTimingMethod)
{
    (void)result;
    const int32_t method = GetArgInt32(args, 0);
    // Other values are dropped without a message and the last method stays: after 1, a call with 2
    // still leaves 1.
    if (method == 0 || method == 1) s_timingMethod = method;
}

BUILTIN(F_DisplayGetTimingMethod) { SetReal(*result, s_timingMethod); }

BUILTIN(F_DisplaySetSleepMargin)
{
    (void)result;
    g_GameOptions.sleepMargin = GetArgInt32(args, 0);
}

BUILTIN(F_DisplayGetSleepMargin) { SetReal(*result, g_GameOptions.sleepMargin); }

// The part of the window where the game image shows.
BUILTIN(F_ScreenSave)
{
    (void)result;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
    // The rectangle comes back as edges but the save takes a size, hence the subtractions: left
    // 100 and right 740 give a width of 640.
    GR_SaveScreenRect(GetArgString(args, 0), left, top, right - left, bottom - top);
}

BUILTIN(F_ScreenSavePart)
{
    (void)result;
    const char* name = GetArgString(args, 0);
    // Held in 64 bits so that the clipping sums below cannot overflow: x and w both at -2000000000
    // add up to -4000000000, which does not fit an int32.
    int64_t x = GetArgInt32(args, 1), y = GetArgInt32(args, 2), w = GetArgInt32(args, 3), h = GetArgInt32(args, 4);
    // Cuts off what lies left of the window. The width must take x in before x is zeroed: x -20
    // with w 100 becomes x 0 with w 80.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    // Cuts off what lies past the right edge: in a window 640 wide, x 600 with w 100 leaves 40. A
    // start beyond the edge gives a negative width, such as 700 giving -60, which the test below
    // catches.
    if (w > Window_GetWidth() - x) w = Window_GetWidth() - x;
    if (h > Window_GetHeight() - y) h = Window_GetHeight() - y;
    // Nothing of the rectangle is inside the window, so no save is requested.
    if (w <= 0 || h <= 0) return;
    // The narrowing is exact, as position and size now both lie within the window.
    GR_SaveScreenRect(name, int(x), int(y), int(w), int(h));
}

#undef BUILTIN

struct Entry {
    const char* name;
    BuiltinFn fn;
    int32_t argc;
};

void Add(const Entry* entries, size_t count)
{
    for (size_t i = 0; i < count; i++) Function_Add(entries[i].name, entries[i].fn, entries[i].argc, 0);
}

const Entry kDisplay[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColourDepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColourDepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"display_get_windows_vertex_buffer_method", F_Zero, 0},
    {"display_get_windows_alternate_sync", F_Zero, 0},
    {"display_set_windows_vertex_buffer_method", F_Nothing, 1},
    {"display_set_windows_alternate_sync", F_Nothing, 1},
    {"display_set_ui_visibility", F_Nothing, 1},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
};

const Entry kScreen[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
};

}  // namespace

// The screen names have a table of their own so that the window family can register between the
// two. Merging the tables would change the registration order.
void GraphicsFns_RegisterDisplay()
{
    Add(kDisplay, std::size(kDisplay));
    GraphicsFns_RegisterWindow();
    Add(kScreen, std::size(kScreen));
}
