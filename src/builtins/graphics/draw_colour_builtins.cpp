// Built-ins of the draw colour and alpha, colour values, blend, colour-write and alpha-test
// states, clearing and reading a pixel back.
#include "builtins/graphics/graphics_families.h"

#include "core/maths/colour.h"
#include "render/state/graphics_frame.h"
#include "render/draw/primitives.h"
#include "render/state/render_state.h"
#include "render/draw/screen_clear.h"
#include "render/state/window_mapping.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/run/main_loop.h"

namespace {

// Converts between script numbers and packed colours, and passes drawing state on to the render
// layer. Red sits in the low byte, green in the next and blue in the third, while the top byte is
// masked off, forced or kept depending on the built-in. The setters store nothing here: draw
// colour, alpha, blend and alpha-test state live in the render layer, and the getters read them
// back from there. Setters also leave the script result unwritten. GraphicsFns_RegisterColour
// binds the handlers, many of them under two spellings.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

uint32_t PixelUnder(ScriptValue* args)
{
    int wx = 0, wy = 0;
    // The script gives a position in the current view, but pixels are read in window coordinates,
    // so the point is mapped first.
    GR_Window_MapFromView(g_RunGlobals.currentView, GetArgFloat(args, 0), GetArgFloat(args, 1), &wx, &wy);
    return GR_GetPixel(wx, wy);
}

// Drops the top byte so the answer compares directly with a plain colour: 0xFF0000FF comes back as
// 255.
BUILTIN(F_DrawGetPixel) { SetReal(*result, double(PixelUnder(args) & 0xFFFFFFu)); }
// Keeps all 32 bits. A double holds them exactly, so 0xFF0000FF comes back as 4278190335.
BUILTIN(F_DrawGetPixelExt) { SetReal(*result, double(PixelUnder(args))); }
// The mask keeps alpha out of the draw colour, since draw_set_alpha sets that separately. A colour
// of -1 becomes 0xFFFFFF.
BUILTIN(F_DrawSetColour) { GR_SetDrawColour(uint32_t(GetArgInt32(args, 0)) & 0xFFFFFFu); }
BUILTIN(F_DrawSetAlpha) { GR_SetDrawAlpha(GetArgFloat(args, 0)); }
BUILTIN(F_DrawGetColour) { SetReal(*result, double(GR_GetDrawColour() & 0xFFFFFFu)); }
BUILTIN(F_DrawGetAlpha) { SetReal(*result, double(GR_GetDrawAlpha())); }

BUILTIN(F_MakeColourRGB)
{
    // The components are added without clamping, so one above 255 carries into the next: red 300
    // gives 44 in the red byte and 1 in green. In range, (255, 128, 0) gives 255 + 32768 = 33023.
    uint32_t c = uint32_t(GetArgInt32(args, 0)) + (uint32_t(GetArgInt32(args, 1)) << 8) +
                 (uint32_t(GetArgInt32(args, 2)) << 16);
    // Going through int32 makes a sum with the top bit set negative: (0, 0, -1) gives 0xFFFF0000,
    // returned as -65536.
    SetReal(*result, double(int32_t(c)));
}

BUILTIN(F_MakeColourHSV)
{
    // Components wrap to a byte instead of being clamped, so a hue of 256 counts as 0.
    HSVColour hsv = Colour_MakeHSV(GetArgInt32(args, 0) & 0xFF, GetArgInt32(args, 1) & 0xFF, GetArgInt32(args, 2) & 0xFF);
    SetReal(*result, double(Colour_FromHSV(hsv)));
}

// The three component getters undo the packing by division: 33023 gives red 255, green 33023 / 256
// = 128 and blue 0. The arithmetic is signed, so a negative colour gives negative or zero
// components.
BUILTIN(F_ColourGetRed) { SetReal(*result, double(GetArgInt32(args, 0) % 256)); }
BUILTIN(F_ColourGetGreen) { SetReal(*result, double((GetArgInt32(args, 0) / 256) % 256)); }
BUILTIN(F_ColourGetBlue) { SetReal(*result, double((GetArgInt32(args, 0) / 65536) % 256)); }
// The HSV getters each convert the whole colour and keep one field of it.
BUILTIN(F_ColourGetHue) { SetReal(*result, double(Colour_ToHSV(uint32_t(GetArgInt32(args, 0))).hue)); }
BUILTIN(F_ColourGetSaturation) { SetReal(*result, double(Colour_ToHSV(uint32_t(GetArgInt32(args, 0))).saturation)); }
BUILTIN(F_ColourGetValue) { SetReal(*result, double(Colour_ToHSV(uint32_t(GetArgInt32(args, 0))).value)); }

BUILTIN(F_MergeColour)
{
    uint32_t c = Colour_Merge(uint32_t(GetArgInt32(args, 0)), uint32_t(GetArgInt32(args, 1)), GetArgFloat(args, 2));
    SetReal(*result, double(c));
}

BUILTIN(F_SetBlendMode) { GR_SetBlendMode(GetArgInt32(args, 0)); }
BUILTIN(F_SetBlendModeExt) { GR_SetBlendModeExt(GetArgInt32(args, 0), GetArgInt32(args, 1)); }
BUILTIN(F_SetColourWriteEnable)
{
    GR_SetColourWriteEnable(GetArgBool(args, 0), GetArgBool(args, 1), GetArgBool(args, 2), GetArgBool(args, 3));
}
BUILTIN(F_SetAlphaTest) { GR_SetAlphaTest(GetArgBool(args, 0)); }
BUILTIN(F_SetAlphaTestRef) { GR_SetAlphaTestRef(GetArgInt32(args, 0)); }
BUILTIN(F_GetAlphaTest) { SetReal(*result, GR_GetAlphaTest() ? 1.0 : 0.0); }
BUILTIN(F_GetAlphaTestRef) { SetReal(*result, double(uint32_t(GR_GetAlphaTestRef()))); }
// Forces the top byte to 0xFF, so the clear colour is opaque; draw_clear_alpha passes its alpha as
// a separate float instead.
BUILTIN(F_DrawClear) { GR_Draw_Clear(uint32_t(GetArgInt32(args, 0)) | 0xFF000000u); }
BUILTIN(F_DrawClearAlpha) { GR_Draw_ClearAlpha(uint32_t(GetArgInt32(args, 0)), GetArgFloat(args, 1)); }

#undef BUILTIN

// Two spellings on one implementation.
void AddBoth(const char* a, const char* b, BuiltinFn fn, int args)
{
    // Both names get the same handler and argument count, so the two spellings cannot drift apart.
    Function_Add(a, fn, args, 0);
    Function_Add(b, fn, args, 0);
}

}  // namespace

void GraphicsFns_RegisterColour()
{
    Function_Add("draw_getpixel", F_DrawGetPixel, 2, 0);
    Function_Add("draw_getpixel_ext", F_DrawGetPixelExt, 2, 0);
    AddBoth("draw_set_color", "draw_set_colour", F_DrawSetColour, 1);
    Function_Add("draw_set_alpha", F_DrawSetAlpha, 1, 0);
    AddBoth("draw_get_color", "draw_get_colour", F_DrawGetColour, 0);
    Function_Add("draw_get_alpha", F_DrawGetAlpha, 0, 0);
    // make_color and make_color_rgb, with their other spellings, are four names for one handler.
    AddBoth("make_color", "make_colour", F_MakeColourRGB, 3);
    AddBoth("make_color_rgb", "make_colour_rgb", F_MakeColourRGB, 3);
    AddBoth("make_color_hsv", "make_colour_hsv", F_MakeColourHSV, 3);
    AddBoth("color_get_red", "colour_get_red", F_ColourGetRed, 1);
    AddBoth("color_get_green", "colour_get_green", F_ColourGetGreen, 1);
    AddBoth("color_get_blue", "colour_get_blue", F_ColourGetBlue, 1);
    AddBoth("color_get_hue", "colour_get_hue", F_ColourGetHue, 1);
    AddBoth("color_get_saturation", "colour_get_saturation", F_ColourGetSaturation, 1);
    AddBoth("color_get_value", "colour_get_value", F_ColourGetValue, 1);
    AddBoth("merge_color", "merge_colour", F_MergeColour, 3);
    Function_Add("draw_set_blend_mode", F_SetBlendMode, 1, 0);
    Function_Add("draw_set_blend_mode_ext", F_SetBlendModeExt, 2, 0);
    AddBoth("draw_set_color_write_enable", "draw_set_colour_write_enable", F_SetColourWriteEnable, 4);
    Function_Add("draw_set_alpha_test", F_SetAlphaTest, 1, 0);
    Function_Add("draw_set_alpha_test_ref_value", F_SetAlphaTestRef, 1, 0);
    Function_Add("draw_get_alpha_test", F_GetAlphaTest, 0, 0);
    Function_Add("draw_get_alpha_test_ref_value", F_GetAlphaTestRef, 0, 0);
    Function_Add("draw_clear", F_DrawClear, 1, 0);
    Function_Add("draw_clear_alpha", F_DrawClearAlpha, 2, 0);
}
