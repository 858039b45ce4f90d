// The background names of the sprite and background drawing family: a background drawn plain,
// transformed, stretched, cropped, with four corner colours or tiled over the room. White and
// the current draw alpha stand in where a call gives no colour and alpha.
#include "assets/background.h"
#include "assets/background_table.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "builtins/counted_args.h"
#include "builtins/graphics/graphics_families.h"
#include "render/draw/primitives.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/gamefile/header.h"
#include "world/rooms/room.h"

namespace {

// All three colour channels are full, so the value reads the same in either channel order and
// leaves the image's own colours as they are.
constexpr uint32_t kWhite = 0xFFFFFF;

// What argument 0 names: a background, or in version-2 game files (which have no separate
// backgrounds) a sprite whose frame 0 is drawn. Both null after the report.
struct Target {
    // At most one of the two pointers is set, so the drawing functions test sprite first and take
    // background otherwise.
    const CBackground* background;
    CSprite* sprite;
    explicit operator bool() const { return background || sprite; }
};

// The game file's version picks the table, and only that one is searched: the same index names a
// sprite in a version-2 game and a background in any other. A caller must expect an empty Target,
// since the report does not stand in for a check.
Target Find(ScriptValue* args, int argc)
{
    const int32_t index = ArgInt32(args, argc, 0);
    Target t{nullptr, nullptr};
    if (g_GameHeader.version2)
        t.sprite = Sprite_Data(index);
    else
        t.background = Background_Data(index);
    if (!t) ReportScriptError("Trying to draw non-existing background.", false);
    return t;
}

// Reads the float arguments from..from+n-1 into out.
void Floats(ScriptValue* args, int argc, int from, int n, float* out)
{
    // The first float lands in out[0] whatever from is, so out needs room for n floats and
    // argument numbers are from higher than the indices in f.
    for (int i = 0; i < n; i++) out[i] = ArgFloat(args, argc, from + i);
}

void F_DrawBackground(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const Target t = Find(args, argc);
    const float x = ArgFloat(args, argc, 1), y = ArgFloat(args, argc, 2);
    // There is no early return here: with an empty Target neither branch is taken and nothing is
    // drawn.
    if (t.sprite)
        t.sprite->SpriteDrawSimple(0, x, y);
    else if (t.background)
        t.background->Draw(x, y);
}

void F_DrawBackgroundExt(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const Target t = Find(args, argc);
    // Needed because the last branch below uses background without a test of its own; an empty
    // Target would reach it as a null pointer.
    if (!t) return;
    float f[5];
    // f holds arguments 1 to 5. The colour is read apart as an unsigned integer, since a float
    // would not be the type the draw call wants.
    Floats(args, argc, 1, 5, f);
    const uint32_t colour = ArgUInt32(args, argc, 6);
    const float alpha = ArgFloat(args, argc, 7);
    if (t.sprite)
        t.sprite->SpriteDraw(0, f[0], f[1], f[2], f[3], f[4], colour, alpha);
    else
        t.background->DrawExt(f[0], f[1], f[2], f[3], f[4], colour, alpha);
}

// Shared by the plain and the ext form, which differ only in where colour and alpha come from.
// Both branches are tested, so callers may pass the result of Find unchecked; the same holds for
// Part and Tiled.
void Stretched(const Target& t, const float* f, uint32_t colour, float alpha)
{
    if (t.sprite)
        t.sprite->DrawStretched(0, f[0], f[1], f[2], f[3], colour, alpha);
    else if (t.background)
        t.background->DrawStretched(f[0], f[1], f[2], f[3], colour, alpha);
}

void F_DrawBackgroundStretched(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    float f[4];
    Floats(args, argc, 1, 4, f);
    // The alpha is asked for at each call, so a change of the draw alpha between two calls shows
    // in the second.
    Stretched(Find(args, argc), f, kWhite, GR_GetDrawAlpha());
}

void F_DrawBackgroundStretchedExt(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    float f[4];
    Floats(args, argc, 1, 4, f);
    Stretched(Find(args, argc), f, ArgUInt32(args, argc, 5), ArgFloat(args, argc, 6));
}

// f: left, top, width, height, x, y, xscale, yscale.
void Part(const Target& t, const float* f, uint32_t colour, float alpha)
{
    if (t.sprite)
        t.sprite->DrawPart(0, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], colour, alpha);
    else if (t.background)
        t.background->DrawPart(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], colour, alpha);
}

void F_DrawBackgroundPart(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // Only the first six values come from the script. The last two are the scales, preset to 1,
    // and Floats does not reach them, so the part is drawn at its own size.
    float f[8] = {0, 0, 0, 0, 0, 0, 1, 1};
    Floats(args, argc, 1, 6, f);
    Part(Find(args, argc), f, kWhite, GR_GetDrawAlpha());
}

void F_DrawBackgroundPartExt(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    float f[8];
    Floats(args, argc, 1, 8, f);
    // The eight floats take arguments 1 to 8, which puts the colour at 9 and the alpha at 10.
    Part(Find(args, argc), f, ArgUInt32(args, argc, 9), ArgFloat(args, argc, 10));
}

void F_DrawBackgroundGeneral(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const Target t = Find(args, argc);
    // As in draw_background_ext, the branch for backgrounds below relies on this return.
    if (!t) return;
    float f[9];
    Floats(args, argc, 1, 9, f);
    uint32_t c[4];
    // The argument layout is the target at 0, nine floats at 1 to 9, four corner colours at 10 to
    // 13 and the alpha at 14. The colours go on in the order the script gave them, so reordering c
    // would turn the gradient.
    for (int i = 0; i < 4; i++) c[i] = ArgUInt32(args, argc, 10 + i);
    const float alpha = ArgFloat(args, argc, 14);
    if (t.sprite)
        t.sprite->DrawGeneral(0, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], c[0], c[1], c[2], c[3], alpha);
    else
        t.background->DrawGeneral(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], c[0], c[1], c[2], c[3],
                                  alpha);
}

// Tiling covers the current room.
void Tiled(const Target& t, float x, float y, float xs, float ys, uint32_t colour, float alpha)
{
    // Without a current room the area has no width or height, which avoids a read through a null
    // room. The size is read at each call, so it follows a change of room.
    const float w = g_CurrentRoom ? float(g_CurrentRoom->width) : 0.0f;
    const float h = g_CurrentRoom ? float(g_CurrentRoom->height) : 0.0f;
    if (t.sprite)
        t.sprite->DrawTiled(0, x, y, xs, ys, true, true, 0, 0, w, h, colour, alpha);
    else if (t.background)
        t.background->DrawTiled(x, y, xs, ys, true, true, 0, 0, w, h, colour, alpha);
}

void F_DrawBackgroundTiled(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // The plain form is the ext form at scale 1 on both axes, with white and the current alpha.
    Tiled(Find(args, argc), ArgFloat(args, argc, 1), ArgFloat(args, argc, 2), 1, 1, kWhite, GR_GetDrawAlpha());
}

void F_DrawBackgroundTiledExt(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    float f[4];
    Floats(args, argc, 1, 4, f);
    // f holds x, y and the two scales from arguments 1 to 4; colour and alpha follow at 5 and 6.
    Tiled(Find(args, argc), f[0], f[1], f[2], f[3], ArgUInt32(args, argc, 5), ArgFloat(args, argc, 6));
}

}  // namespace

void GraphicsFns_RegisterBackgroundDraw()
{
    // Each count is one more than the highest argument its function reads, as with 15 for
    // draw_background_general, whose alpha is argument 14. A function that reads a further
    // argument needs its count raised here too.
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
