// Sprite drawing built-ins of the "Graphic.." group: the calling instance's own sprite, any
// frame plain, transformed, stretched, cropped, with four corner colours, on four corners or
// tiled over the room, the vector-shape names, and the vector anti-aliasing settings. A
// negative sub-image means the calling instance's image; the drawers wrap the rest.
#include <cmath>
#include <cstdio>

#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "assets/vector_draw.h"
#include "builtins/graphics/graphics_families.h"
#include "render/draw/primitives.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"

namespace {

// Draws sprites for scripts by resolving the sprite index, working out the sub-image and calling a
// drawing method of CSprite. Most handlers start with DrawnSprite, which reports a missing sprite
// and returns null, and the ones that crop or distort then ask RefusesKind whether the sprite is a
// bitmap. The macro names self here because a negative sub-image, and draw_self as a whole, depend
// on the calling instance. Forms without colour arguments fall back on white and the current draw
// alpha. The vector anti-aliasing settings are two globals that have their own registrar.
#define BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)

// 0xFFFFFF, the blend colour passed when the script gives none.
constexpr uint32_t kWhite = 16777215;
constexpr char kNoSprite[] = "Trying to draw non-existing sprite.";

// The sprite of argument 0, or null after the missing-sprite report.
CSprite* DrawnSprite(ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    // The index is tested before the data is fetched, so handlers can rely on a non-null sprite
    // having passed the check.
    if (!Sprite_Exists(index)) {
        ReportScriptError(kNoSprite, false);
        return nullptr;
    }
    return Sprite_Data(index);
}

// Argument 1: a negative sub-image stands for the calling instance's image.
int32_t SubImage(CInstance* self, ScriptValue* args)
{
    const int32_t frame = GetArgInt32(args, 1);
    // Without an instance there is no image to take, so the negative number goes through to the
    // drawer as it is.
    if (frame >= 0 || self == nullptr)
        return frame;
    // Rounds down instead of cutting towards zero: 2.7 gives 2, and -0.5 gives -1 where a plain
    // cast would give 0.
    return int32_t(std::floor(self->i_imageindex));
}

// Bitmap sprites only: the refusal names the built-in and the kind.
bool RefusesKind(const CSprite& s, const char* builtin)
{
    if (s.kind == kSpriteBitmap)
        return false;
    char message[128];
    // A typical text is "draw_sprite_part: not supported for vector sprites". Any kind other than
    // bitmap and skeleton is worded as vector, so a new sprite kind needs its own wording here.
    std::snprintf(message, sizeof message, "%s: not supported for %s", builtin,
                  s.kind == kSpriteSkeleton ? "skeleton based sprites" : "vector sprites");
    ReportScriptError(message, false);
    return true;
}

// Width or height of the current room as a float, and 0 when there is no room. The tiled drawers
// use it as the far edge of the area to fill.
float Room(bool height)
{
    if (g_CurrentRoom == nullptr)
        return 0.0f;
    return float(height ? g_CurrentRoom->height : g_CurrentRoom->width);
}

// (sprite, item id, x, y, xscale, yscale, angle, point x, point y)
BUILTIN(F_CollisionShape)
{
    CSprite* s = DrawnSprite(args);
    if (s == nullptr)
        return;
    // The script order is xscale, yscale, angle (4, 5, 6), but the method takes the angle first,
    // so 6 is read before 4 and 5.
    const bool hit = s->CollisionShape(GetArgInt32(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                                       GetArgFloat(args, 6), GetArgFloat(args, 4), GetArgFloat(args, 5),
                                       GetArgFloat(args, 7), GetArgFloat(args, 8));
    // The answer is a true boolean value, not a real, so its fields are filled in by hand. With a
    // missing sprite the result is left unwritten.
    result->i64 = hit ? 1 : 0;
    result->flags = 0;
    result->kind = VALUE_BOOL;
}

BUILTIN(F_DrawSelf)
{
    // A null here covers both a missing instance and a missing sprite, so past the check below
    // self can be used freely.
    CSprite* s = self ? Sprite_Data(self->i_spriteindex) : nullptr;
    if (s == nullptr) {
        ReportScriptError(kNoSprite, false);
        return;
    }
    // A skeleton sprite poses the instance's own skeleton while it is the drawing instance.
    CInstance* was = g_DrawingInstance;
    // The previous instance is kept and put back after the draw, so an outer draw that had set it
    // carries on with its own.
    g_DrawingInstance = self;
    // Everything comes from the instance's own fields. The image index is fractional and is
    // rounded down: 3.9 draws frame 3.
    s->SpriteDraw(int32_t(std::floor(self->i_imageindex)), self->i_x, self->i_y, self->i_imagescalex,
                  self->i_imagescaley, self->i_imageangle, uint32_t(self->i_imageblend), self->i_imagealpha);
    g_DrawingInstance = was;
}

BUILTIN(F_DrawSprite)
{
    if (CSprite* s = DrawnSprite(args))
        s->SpriteDrawSimple(SubImage(self, args), GetArgFloat(args, 2), GetArgFloat(args, 3));
}

// (sprite, item id, depth, clip depth, x, y, xscale, yscale, angle, colour, second colour, alpha)
BUILTIN(F_DrawShape)
{
    // Argument 1 picks an item inside the sprite, not a frame, so it does not go through SubImage.
    if (CSprite* s = DrawnSprite(args))
        s->DrawShape(GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgFloat(args, 4),
                     GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8),
                     uint32_t(GetArgInt32(args, 9)), uint32_t(GetArgInt32(args, 10)), GetArgFloat(args, 11));
}

// Shape texts are not drawn on this platform; the sprite is still checked.
BUILTIN(F_DrawShapeString) { DrawnSprite(args); }

BUILTIN(F_DrawSpriteExt)
{
    if (CSprite* s = DrawnSprite(args))
        s->SpriteDraw(SubImage(self, args), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                      GetArgFloat(args, 5), GetArgFloat(args, 6), uint32_t(GetArgInt32(args, 7)), GetArgFloat(args, 8));
}

BUILTIN(F_DrawSpritePos)
{
    // Fetches the data without DrawnSprite; a null gives the same report.
    CSprite* s = Sprite_Data(GetArgInt32(args, 0));
    if (s == nullptr) {
        ReportScriptError(kNoSprite, false);
        return;
    }
    if (RefusesKind(*s, "draw_sprite_pos"))
        return;
    // The sub-image is passed as given, so here a negative one is not replaced by the instance's
    // image. Arguments 2 to 9 are the four corners as x, y pairs and 10 is the alpha.
    s->DrawPos(GetArgInt32(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
               GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8),
               GetArgFloat(args, 9), 0xFFFFFFFFu, GetArgFloat(args, 10));
}

BUILTIN(F_DrawSpriteStretched)
{
    // Arguments 4 and 5 are the target size. The _ext form reads a colour and an alpha from 6 and
    // 7 in place of white and the draw alpha.
    if (CSprite* s = DrawnSprite(args))
        s->DrawStretched(SubImage(self, args), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                         GetArgFloat(args, 5), kWhite, GR_GetDrawAlpha());
}

BUILTIN(F_DrawSpriteStretchedExt)
{
    if (CSprite* s = DrawnSprite(args))
        s->DrawStretched(SubImage(self, args), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                         GetArgFloat(args, 5), uint32_t(GetArgInt32(args, 6)), GetArgFloat(args, 7));
}

BUILTIN(F_DrawSpritePart)
{
    CSprite* s = DrawnSprite(args);
    // The null test must come first, as RefusesKind takes the sprite by reference.
    if (s == nullptr || RefusesKind(*s, "draw_sprite_part"))
        return;
    // Fills in scale 1, 1, white and the draw alpha where draw_sprite_part_ext reads arguments 8
    // to 11.
    s->DrawPart(SubImage(self, args), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7), 1, 1, kWhite, GR_GetDrawAlpha());
}

BUILTIN(F_DrawSpritePartExt)
{
    CSprite* s = DrawnSprite(args);
    if (s == nullptr || RefusesKind(*s, "draw_sprite_part_ext"))
        return;
    s->DrawPart(SubImage(self, args), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8),
                GetArgFloat(args, 9), uint32_t(GetArgInt32(args, 10)), GetArgFloat(args, 11));
}

BUILTIN(F_DrawSpriteGeneral)
{
    CSprite* s = DrawnSprite(args);
    if (s == nullptr || RefusesKind(*s, "draw_sprite_general"))
        return;
    // After the part and its position come the two scales (8, 9), the angle (10), the four corner
    // colours (11 to 14) and one alpha (15) for the whole.
    s->DrawGeneral(SubImage(self, args), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                   GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8),
                   GetArgFloat(args, 9), GetArgFloat(args, 10), uint32_t(GetArgInt32(args, 11)), uint32_t(GetArgInt32(args, 12)),
                   uint32_t(GetArgInt32(args, 13)), uint32_t(GetArgInt32(args, 14)), GetArgFloat(args, 15));
}

BUILTIN(F_DrawSpriteTiled)
{
    // The area runs from 0, 0 to the room's width and height, whatever the view shows; the two
    // flags ask for tiling in both directions.
    if (CSprite* s = DrawnSprite(args))
        s->DrawTiled(SubImage(self, args), GetArgFloat(args, 2), GetArgFloat(args, 3), 1, 1, true, true, 0, 0,
                     Room(false), Room(true), kWhite, GR_GetDrawAlpha());
}

BUILTIN(F_DrawSpriteTiledExt)
{
    if (CSprite* s = DrawnSprite(args))
        s->DrawTiled(SubImage(self, args), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                     GetArgFloat(args, 5), true, true, 0, 0, Room(false), Room(true), uint32_t(GetArgInt32(args, 6)),
                     GetArgFloat(args, 7));
}

BUILTIN(F_DrawEnableSwfAA) { g_VectorAA = GetArgBool(args, 0); }
// Clamped to 0..1: 1.5 becomes 1 and -2 becomes 0. A NaN ends up as 1, since fmin returns its
// other operand.
BUILTIN(F_DrawSetSwfAALevel) { g_VectorAALevel = std::fmax(0.0f, std::fmin(1.0f, GetArgFloat(args, 0))); }
BUILTIN(F_DrawGetSwfAALevel) { SetReal(*result, double(g_VectorAALevel)); }

}  // namespace

// The counts are those of the script call, not of what is read: draw_shape_string has 11 although
// its handler looks only at the sprite.
void GraphicsFns_RegisterSpriteDraw()
{
    Function_Add("collision_shape", F_CollisionShape, 9, 0);
    Function_Add("draw_self", F_DrawSelf, 0, 0);
    Function_Add("draw_sprite", F_DrawSprite, 4, 0);
    Function_Add("draw_shape", F_DrawShape, 12, 0);
    Function_Add("draw_shape_string", F_DrawShapeString, 11, 0);
    Function_Add("draw_sprite_ext", F_DrawSpriteExt, 9, 0);
    Function_Add("draw_sprite_pos", F_DrawSpritePos, 11, 0);
    Function_Add("draw_sprite_stretched", F_DrawSpriteStretched, 6, 0);
    Function_Add("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8, 0);
    Function_Add("draw_sprite_part", F_DrawSpritePart, 8, 0);
    Function_Add("draw_sprite_part_ext", F_DrawSpritePartExt, 12, 0);
    Function_Add("draw_sprite_general", F_DrawSpriteGeneral, 16, 0);
    Function_Add("draw_sprite_tiled", F_DrawSpriteTiled, 4, 0);
    Function_Add("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8, 0);
}

// Kept apart from the sprite names because the group registers this family last, after surfaces
// and skeletons.
void GraphicsFns_RegisterVectorAA()
{
    Function_Add("draw_enable_swf_aa", F_DrawEnableSwfAA, 1, 0);
    Function_Add("draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1, 0);
    Function_Add("draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0, 0);
}
