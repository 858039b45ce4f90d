// Built-ins of textures: existence, size fractions, UVs, preloading and priority, sampler
// settings, the global texture scale, and the corner-id marking of quads.
#include "builtins/graphics_families.h"

#include "render/image_decode.h"
#include "render/render_state.h"
#include "render/texture_draw.h"
#include "render/texture_page_entry.h"
#include "render/texture_slots.h"
#include "script/value.h"
#include "vm/arg_getters.h"
#include "vm/builtin_table.h"
#include "vm/result_arrays.h"
#include "vm/vm_error.h"

namespace {

// Gives scripts access to texture queries and sampler settings. Built-ins that take a texture
// value turn it into a slot through SlotOf and pass that slot to the GR_Texture_ calls, with -1
// standing for a value that did not resolve. The settings go straight to the render layer, except
// the global scale and the corner-id flag, which are written to shared globals. Two separate
// functions register the names, and both must run for scripts to see the whole set.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

// The slot a texture value names (an entry's page slot), or -1.
int SlotOf(ScriptValue* args, int i, const TexturePageEntry** entry = nullptr)
{
    int slot = -1;
    const TexturePageEntry* e = nullptr;
    // On failure *entry is not written, so a caller that passes it must start it at null. The -1
    // is handed on to the GR_Texture_ calls unchecked.
    if (!TextureValue_Resolve(int64_t(GetArgPtrOrNumber(args, i)), &slot, &e)) return -1;
    if (entry) *entry = e;
    return slot;
}

BUILTIN(F_TextureExists) { SetReal(*result, GR_Texture_Exists(SlotOf(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_TextureSetInterpolation) { GR_Texture_SetInterpolation(GetArgBool(args, 0)); }
BUILTIN(F_TextureSetInterpolationExt) { GR_Texture_SetInterpolationExt(GetArgInt32(args, 0), GetArgBool(args, 1)); }
BUILTIN(F_TextureSetBlending) { GR_Texture_SetBlending(GetArgBool(args, 0)); }
BUILTIN(F_TextureSetRepeat) { GR_Texture_SetRepeat(GetArgBool(args, 0)); }
BUILTIN(F_TextureSetRepeatExt) { GR_Texture_SetRepeatExt(GetArgInt32(args, 0), GetArgBool(args, 1)); }
BUILTIN(F_TextureGetWidth) { SetReal(*result, double(GR_Texture_GetWidth(SlotOf(args, 0)))); }
BUILTIN(F_TextureGetHeight) { SetReal(*result, double(GR_Texture_GetHeight(SlotOf(args, 0)))); }
BUILTIN(F_TexturePreload) { GR_Texture_Preload(SlotOf(args, 0)); }
BUILTIN(F_TextureSetPriority) { GR_Texture_SetPriority(SlotOf(args, 0), GetArgInt32(args, 1)); }

BUILTIN(F_TextureGlobalScale)
{
    const int32_t scale = GetArgInt32(args, 0);
    // A power of two has a single bit set, so 8 & 7 is 0 and passes, while 6 & 5 is 4 and fails.
    // The test for values below 1 must come first: 0 would pass the bit test, and the smallest int
    // would overflow in the subtraction. A rejected value leaves g_TextureScale unchanged.
    if (scale < 1 || (scale & (scale - 1)) != 0) {
        RuntimeError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    g_TextureScale = scale;
}

BUILTIN(F_TextureGetUVs)
{
    const TexturePageEntry* e = nullptr;
    const int slot = SlotOf(args, 0, &e);
    // This is the answer when there is no page entry or no texture: the full 0 to 1 range, no
    // offset and full size fractions.
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const CTexture* t = GR_Texture_Get(slot);
    if (e && t) {
        const float rw = t->inverseWidth, rh = t->inverseHeight;
        // Page pixels become fractions of the page. With an inverseWidth of 1/1024, an X of 256
        // and a crop width of 128, left is 0.25 and the right edge 0.375.
        const float left = float(e->Get(kTPE_X)) * rw, top = float(e->Get(kTPE_Y)) * rh;
        uvs[0] = left;
        uvs[1] = top;
        uvs[2] = left + float(e->Get(kTPE_CropWidth)) * rw;
        uvs[3] = top + float(e->Get(kTPE_CropHeight)) * rh;
        uvs[4] = e->Get(kTPE_XOffset);
        uvs[5] = e->Get(kTPE_YOffset);
        const int fw = e->Get(kTPE_FrameWidth), fh = e->Get(kTPE_FrameHeight);
        // The cast avoids integer division: a width of 48 in a frame of 64 gives 0.75, not 0. An
        // empty frame gives 0.
        uvs[6] = fw ? double(e->Get(kTPE_Width)) / fw : 0.0;
        uvs[7] = fh ? double(e->Get(kTPE_Height)) / fh : 0.0;
    }
    SetResultRealArray(result, 8, uvs);
}

BUILTIN(F_ShaderEnableCornerId) { g_CornerIdFlag = GetArgBool(args, 0); }

} // namespace

void GraphicsFns_RegisterTextures()
{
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
