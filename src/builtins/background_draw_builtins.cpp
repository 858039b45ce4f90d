// The background names of the sprite and background drawing family: a background drawn plain,
// transformed, stretched, cropped, with four corner colours or tiled over the room. White and
// the current draw alpha stand in where a call gives no colour and alpha.
#include "assets/background.h"
#include "assets/background_table.h"
#include "builtins/counted_args.h"
#include "builtins/graphics_families.h"
#include "render/primitives.h"
#include "script/value.h"
#include "vm/builtin_table.h"
#include "vm/error_report.h"
#include "world/header.h"
#include "world/room.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// The background of argument 0, or null after the report. Version-2 game files have no
// separate backgrounds: their first argument names a sprite, which this family draws once the
// sprite table exists; until then it is reported like a missing background.
const CBackground* Target(ScriptValue* args, int argc)
{
    const CBackground* b = g_GameHeader.version2 ? nullptr : Background_Data(ArgInt32(args, argc, 0));
    if (!b) ReportScriptError("Trying to draw non-existing background.", false);
    return b;
}

// Reads the float arguments from..from+n-1 into out.
void Floats(ScriptValue* args, int argc, int from, int n, float* out)
{
    for (int i = 0; i < n; i++) out[i] = ArgFloat(args, argc, from + i);
}

void F_DrawBackground(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (const CBackground* b = Target(args, argc)) b->Draw(ArgFloat(args, argc, 1), ArgFloat(args, argc, 2));
}

void F_DrawBackgroundExt(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const CBackground* b = Target(args, argc);
    if (!b) return;
    float f[5];
    Floats(args, argc, 1, 5, f);
    b->DrawExt(f[0], f[1], f[2], f[3], f[4], ArgUInt32(args, argc, 6), ArgFloat(args, argc, 7));
}

void F_DrawBackgroundStretched(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const CBackground* b = Target(args, argc);
    if (!b) return;
    float f[4];
    Floats(args, argc, 1, 4, f);
    b->DrawStretched(f[0], f[1], f[2], f[3], kWhite, GR_GetDrawAlpha());
}

void F_DrawBackgroundStretchedExt(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const CBackground* b = Target(args, argc);
    if (!b) return;
    float f[4];
    Floats(args, argc, 1, 4, f);
    b->DrawStretched(f[0], f[1], f[2], f[3], ArgUInt32(args, argc, 5), ArgFloat(args, argc, 6));
}

void F_DrawBackgroundPart(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const CBackground* b = Target(args, argc);
    if (!b) return;
    float f[6];
    Floats(args, argc, 1, 6, f);
    b->DrawPart(f[0], f[1], f[2], f[3], f[4], f[5], 1, 1, kWhite, GR_GetDrawAlpha());
}

void F_DrawBackgroundPartExt(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const CBackground* b = Target(args, argc);
    if (!b) return;
    float f[8];
    Floats(args, argc, 1, 8, f);
    b->DrawPart(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], ArgUInt32(args, argc, 9), ArgFloat(args, argc, 10));
}

void F_DrawBackgroundGeneral(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const CBackground* b = Target(args, argc);
    if (!b) return;
    float f[9];
    Floats(args, argc, 1, 9, f);
    b->DrawGeneral(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], ArgUInt32(args, argc, 10),
                   ArgUInt32(args, argc, 11), ArgUInt32(args, argc, 12), ArgUInt32(args, argc, 13),
                   ArgFloat(args, argc, 14));
}

// Tiling covers the current room.
void DrawTiled(const CBackground* b, float x, float y, float xs, float ys, uint32_t colour, float alpha)
{
    const float w = g_CurrentRoom ? float(g_CurrentRoom->width) : 0.0f;
    const float h = g_CurrentRoom ? float(g_CurrentRoom->height) : 0.0f;
    b->DrawTiled(x, y, xs, ys, true, true, 0, 0, w, h, colour, alpha);
}

void F_DrawBackgroundTiled(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (const CBackground* b = Target(args, argc))
        DrawTiled(b, ArgFloat(args, argc, 1), ArgFloat(args, argc, 2), 1, 1, kWhite, GR_GetDrawAlpha());
}

void F_DrawBackgroundTiledExt(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const CBackground* b = Target(args, argc);
    if (!b) return;
    float f[4];
    Floats(args, argc, 1, 4, f);
    DrawTiled(b, f[0], f[1], f[2], f[3], ArgUInt32(args, argc, 5), ArgFloat(args, argc, 6));
}

}  // namespace

void GraphicsFns_RegisterBackgroundDraw()
{
    Function_Add("draw_background", F_DrawBackground, 3, 0);
    Function_Add("draw_background_ext", F_DrawBackgroundExt, 8, 0);
    Function_Add("draw_background_stretched", F_DrawBackgroundStretched, 5, 0);
    Function_Add("draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7, 0);
    Function_Add("draw_background_part", F_DrawBackgroundPart, 7, 0);
    Function_Add("draw_background_part_ext", F_DrawBackgroundPartExt, 11, 0);
    Function_Add("draw_background_general", F_DrawBackgroundGeneral, 15, 0);
    Function_Add("draw_background_tiled", F_DrawBackgroundTiled, 3, 0);
    Function_Add("draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7, 0);
}
