// Built-ins of textures: the textures and UVs of sprites, backgrounds and fonts, existence, size fractions, UVs, preloading and priority, sampler
// settings, the global texture scale, and the corner-id marking of quads.
#include "builtins/graphics/graphics_families.h"

#include <cmath>

#include "assets/background.h"
#include "assets/background_table.h"
#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/sprite.h"
#include "assets/sprite_box.h"
#include "assets/sprite_table.h"
#include "vm/debug/error_report.h"
#include "world/instances/instance.h"

#include "render/images/image_decode.h"
#include "render/state/render_state.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/calls/result_arrays.h"
#include "vm/debug/vm_error.h"

namespace {

// Turns script texture values into slots, page entries and UV rectangles, and passes sampler
// settings on to the renderer. Texture values go through TextureValue_Resolve, by way of SlotOf
// where only the slot matters and UVsOf where the rectangle on the page does. The sprite,
// background and font getters look up the asset, then feed its texture value to UVsOf or hand it
// to the script as a pointer value that the texture functions accept again. These getters store 0
// in the result before testing the asset, so a reported error still leaves a defined answer.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

// The slot a texture value names (an entry's page slot), or -1.
int SlotOf(ScriptValue* args, int i, const TexturePageEntry** entry = nullptr)
{
    int slot = -1;
    const TexturePageEntry* e = nullptr;
    // On failure the caller's entry pointer is left as it was; on success it is overwritten, with
    // null when the value has a slot but no entry.
    if (!TextureValue_Resolve(int64_t(GetArgPtrOrNumber(args, i)), &slot, &e)) return -1;
    if (entry) *entry = e;
    return slot;
}

BUILTIN(F_TextureExists) { SetReal(*result, GR_Texture_Exists(SlotOf(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_TextureSetInterpolation) { GR_Texture_SetInterpolation(GetArgBool(args, 0)); }
// The first argument is read as a plain integer here and does not go through SlotOf, so it is not
// resolved as a texture value.
BUILTIN(F_TextureSetInterpolationExt) { GR_Texture_SetInterpolationExt(GetArgInt32(args, 0), GetArgBool(args, 1)); }
BUILTIN(F_TextureSetBlending) { GR_Texture_SetBlending(GetArgBool(args, 0)); }
BUILTIN(F_TextureSetRepeat) { GR_Texture_SetRepeat(GetArgBool(args, 0)); }
BUILTIN(F_TextureSetRepeatExt) { GR_Texture_SetRepeatExt(GetArgInt32(args, 0), GetArgBool(args, 1)); }
// SlotOf's -1 for an unresolved value is passed on, so the size reported for it is whatever the
// getter answers for -1.
BUILTIN(F_TextureGetWidth) { SetReal(*result, double(GR_Texture_GetWidth(SlotOf(args, 0)))); }
BUILTIN(F_TextureGetHeight) { SetReal(*result, double(GR_Texture_GetHeight(SlotOf(args, 0)))); }
BUILTIN(F_TexturePreload) { GR_Texture_Preload(SlotOf(args, 0)); }
BUILTIN(F_TextureSetPriority) { GR_Texture_SetPriority(SlotOf(args, 0), GetArgInt32(args, 1)); }

BUILTIN(F_TextureGlobalScale)
{
    const int32_t scale = GetArgInt32(args, 0);
    // A power of two has one bit set, and scale & (scale - 1) clears the lowest set bit: 8 & 7 is
    // 0, while 6 & 5 is 4 and is refused. The test for values below 1 is needed as well, because 0
    // would pass the bit test.
    if (scale < 1 || (scale & (scale - 1)) != 0) {
        RuntimeError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    // A refused scale does not get here, so the former scale stays in force.
    g_TextureScale = scale;
}

// The eight UVs of a texture value: an entry's rectangle on its page in the page's UV space, its
// trim offsets and the used share of its frame; anything else covers a whole texture.
void UVsOf(int64_t value, double uvs[8])
{
    const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // The whole-texture answer goes in first, so each early return below leaves a complete set of
    // eight values.
    for (int i = 0; i < 8; i++) uvs[i] = whole[i];
    int slot = -1;
    const TexturePageEntry* e = nullptr;
    // A value that resolves to a slot without an entry has no rectangle on a page and keeps the
    // whole-texture answer.
    if (!TextureValue_Resolve(value, &slot, &e) || !e) return;
    const CTexture* t = GR_Texture_Get(slot);
    if (!t) return;
    // Multiplying by the inverse page size turns pixels into UVs: with an inverseWidth of 1/1024,
    // an entry at x 256 with a crop width of 128 gives left 0.25 and right 0.375.
    const float rw = t->inverseWidth, rh = t->inverseHeight;
    const float left = float(e->Get(kTPE_X)) * rw, top = float(e->Get(kTPE_Y)) * rh;
    uvs[0] = left;
    uvs[1] = top;
    uvs[2] = left + float(e->Get(kTPE_CropWidth)) * rw;
    uvs[3] = top + float(e->Get(kTPE_CropHeight)) * rh;
    // The trim offsets are stored as the entry holds them and are not scaled by the page size,
    // unlike the four values before them.
    uvs[4] = e->Get(kTPE_XOffset);
    uvs[5] = e->Get(kTPE_YOffset);
    const int fw = e->Get(kTPE_FrameWidth), fh = e->Get(kTPE_FrameHeight);
    // A width of 48 in a frame 64 wide gives 0.75. The cast to double keeps the division from
    // truncating, and a frame size of 0 answers 0 instead of being divided by.
    uvs[6] = fw ? double(e->Get(kTPE_Width)) / fw : 0.0;
    uvs[7] = fh ? double(e->Get(kTPE_Height)) / fh : 0.0;
}

void SetPointerResult(ScriptValue* result, int64_t handle)
{
    // The fields are overwritten without releasing earlier content, so result must not own
    // anything at this point; the callers here have stored only a real in it.
    result->ptr = reinterpret_cast<void*>(intptr_t(handle));
    result->flags = 0;
    result->kind = VALUE_PTR;
}

// Argument 1: a negative sub-image stands for the calling instance's image.
int32_t SubImage(CInstance* self, ScriptValue* args)
{
    const int32_t frame = GetArgInt32(args, 1);
    if (frame >= 0 || self == nullptr) return frame;
    // Rounds down, so an image index of 2.7 picks frame 2. Without a calling instance the negative
    // number has already been returned unchanged.
    return int32_t(std::floor(self->i_imageindex));
}

// A font on a texture page answers with its page entry, any other font with its own texture field.
int64_t FontTexture(const CFontBW* f) { return f->pageEntry ? TextureValue_FromEntry(f->pageEntry) : f->texture; }

const char kNoSprite[] = "Trying to get texture from non-existing sprite.";
const char kNoBackground[] = "Trying to get texture from non-existing background.";
const char kNoFont[] = "trying to get texture from non-existing font";

BUILTIN(F_TextureGetUVs)
{
    double uvs[8];
    UVsOf(int64_t(GetArgPtrOrNumber(args, 0)), uvs);
    SetResultRealArray(result, 8, uvs);
}

void F_SpriteGetUVs(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, 0);
    const int32_t frame = SubImage(self, args);
    const CSprite* s = Sprite_Data(GetArgInt32(args, 0));
    if (!s) {
        // The second argument is the abort flag, as F_ShowError passes it. It is false here, and
        // result still holds the 0 stored above.
        ReportScriptError(kNoSprite, false);
        return;
    }
    // This test has to come before GetTexture, so that only bitmap sprites are asked for the
    // texture of a frame.
    if (s->kind != kSpriteBitmap) {
        ReportScriptError("sprite_get_uvs: not supported for vector sprites", false);
        return;
    }
    double uvs[8];
    UVsOf(s->GetTexture(frame), uvs);
    SetResultRealArray(result, 8, uvs);
}

void F_SpriteGetTexture(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, 0);
    const int32_t frame = SubImage(self, args);
    const CSprite* s = Sprite_Data(GetArgInt32(args, 0));
    if (!s) {
        ReportScriptError(kNoSprite, false);
        return;
    }
    if (s->kind != kSpriteBitmap) {
        // A sprite that exists but is no bitmap answers -1, which a script can tell from the 0 of
        // a missing sprite.
        SetReal(*result, -1);
        ReportScriptError(s->kind == kSpriteSkeleton ? "sprite_get_texture: not supported for skeleton based sprites"
                                                     : "sprite_get_texture: not supported for vector sprites",
                          false);
        return;
    }
    SetPointerResult(result, s->GetTexture(frame));
}

BUILTIN(F_BackgroundGetUVs)
{
    SetReal(*result, 0);
    const CBackground* b = Background_Data(GetArgInt32(args, 0));
    if (!b) {
        ReportScriptError(kNoBackground, false);
        return;
    }
    double uvs[8];
    UVsOf(b->GetTexture(), uvs);
    SetResultRealArray(result, 8, uvs);
}

BUILTIN(F_BackgroundGetTexture)
{
    SetReal(*result, 0);
    const CBackground* b = Background_Data(GetArgInt32(args, 0));
    if (!b) {
        ReportScriptError(kNoBackground, false);
        return;
    }
    SetPointerResult(result, b->GetTexture());
}

BUILTIN(F_FontGetUVs)
{
    SetReal(*result, 0);
    // Font_Data is called only for an index that Font_Exists has confirmed; an unknown index and a
    // null font then share the error path below.
    const CFontBW* f = Font_Exists(GetArgInt32(args, 0)) ? Font_Data(GetArgInt32(args, 0)) : nullptr;
    if (!f) {
        ReportScriptError(kNoFont, false);
        return;
    }
    double uvs[8];
    UVsOf(f->pageEntry ? FontTexture(f) : -1, uvs);
    // Only the four corner UVs are handed back. The trim offsets and frame shares at 4 to 7 are
    // dropped, so this array is half as long as the one for sprites and backgrounds.
    SetResultRealArray(result, 4, uvs);
}

BUILTIN(F_FontGetTexture)
{
    SetReal(*result, 0);
    const CFontBW* f = Font_Exists(GetArgInt32(args, 0)) ? Font_Data(GetArgInt32(args, 0)) : nullptr;
    if (!f) {
        ReportScriptError(kNoFont, false);
        return;
    }
    // A font without a page entry gets an answer here too, from its own texture field, whereas
    // font_get_uvs passes -1 for it.
    SetPointerResult(result, FontTexture(f));
}

BUILTIN(F_ShaderEnableCornerId) { g_CornerIdFlag = GetArgBool(args, 0); }

} // namespace

// The functions read their arguments by index and ignore the count they are given, so the number
// registered here must cover the highest index read: the sprite getters read argument 1 and need
// 2.
void GraphicsFns_RegisterTextures()
{
    Function_Add("sprite_get_uvs", F_SpriteGetUVs, 2, 0);
    Function_Add("background_get_uvs", F_BackgroundGetUVs, 2, 0);
    Function_Add("font_get_uvs", F_FontGetUVs, 2, 0);
    Function_Add("sprite_get_texture", F_SpriteGetTexture, 2, 0);
    Function_Add("background_get_texture", F_BackgroundGetTexture, 1, 0);
    Function_Add("font_get_texture", F_FontGetTexture, 1, 0);
    Function_Add("texture_exists", F_TextureExists, 1, 0);
    Function_Add("texture_set_interpolation", F_TextureSetInterpolation, 1, 0);
    Function_Add("texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2, 0);
    Function_Add("texture_set_blending", F_TextureSetBlending, 1, 0);
    Function_Add("texture_set_repeat", F_TextureSetRepeat, 1, 0);
    Function_Add("texture_set_repeat_ext", F_TextureSetRepeatExt, 2, 0);
    Function_Add("texture_get_width", F_TextureGetWidth, 1, 0);
    Function_Add("texture_get_height", F_TextureGetHeight, 1, 0);
    Function_Add("texture_preload", F_TexturePreload, 1, 0);
    Function_Add("texture_set_priority", F_TextureSetPriority, 2, 0);
    Function_Add("texture_global_scale", F_TextureGlobalScale, 1, 0);
    Function_Add("texture_get_uvs", F_TextureGetUVs, 1, 0);
}

void GraphicsFns_RegisterCornerId() { Function_Add("shader_enable_corner_id", F_ShaderEnableCornerId, 1, 0); }
