// Built-ins of surfaces: creating, resizing and freeing them, targets, drawing them, reading
// pixels back, copying between them and saving them as PNG files.
#include "builtins/graphics/graphics_families.h"

#include "render/draw/primitives.h"
#include "render/images/png_save.h"
#include "render/state/render_state.h"
#include "render/draw/surface_pixels.h"
#include "render/draw/surfaces.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/debug/vm_error.h"
#include "world/run/main_loop.h"
#include "world/rooms/room.h"

#include <cstdio>
#include <memory>

namespace {

// Script built-ins that turn an argument array into calls on the surface layer. Each handler reads
// its values by index from args and, where it has an answer, writes it to result; the handlers are
// private here and reach scripts through the table filled at the end. Many look the surface up
// first and stop with a script error if the id names none. Saving and pixel reading both grab
// pixels into an owned buffer, while copying binds the destination as target, changes render
// states and then undoes both in reverse order.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

constexpr char kNoSurface[] = "Trying to use non-existing surface.";
// 0xFFFFFF, all 24 colour bits set. The draw forms without a colour argument pass it as their
// blend colour.
constexpr uint32_t kWhite = 16777215;

// The surface argument when it names a surface; otherwise the message and null.
CSurface* Existing(ScriptValue* args, int i)
{
    CSurface* s = GR_Surface_Get(GetArgInt32(args, i));
    if (!s) ReportScriptError(kNoSurface, false);
    return s;
}

// With no current room both sizes are 0, so the tiled draws pass an empty extent instead of
// reading through a null room.
float RoomWidth() { return g_CurrentRoom ? float(g_CurrentRoom->width) : 0.0f; }
float RoomHeight() { return g_CurrentRoom ? float(g_CurrentRoom->height) : 0.0f; }

// A graphics tag for the debugger's frame (kept only where the game allows debugging).
template <typename... Numbers>
void SurfaceTag(const char* format, Numbers... numbers)
{
    // The longest format used here, with three numbers of up to 11 characters each, fits well
    // inside 96 bytes, and snprintf would cut a longer one short. The numbers are forwarded
    // untouched, so each must match its %i.
    char text[96];
    std::snprintf(text, sizeof text, format, numbers...);
    Run_DebugTag(4, text);
}

void CheckSize(int w, int h)
{
    // Either side being zero is enough to raise the error, so 0 by 64 is refused just as 0 by 0
    // is. Both create handlers call this before they ask for a surface.
    if (w == 0 || h == 0) RuntimeError("Can't create a surface with either a width or height of 0");
}

BUILTIN(F_SurfaceCreate)
{
    const int w = GetArgInt32(args, 0), h = GetArgInt32(args, 1);
    CheckSize(w, h);
    const int id = GR_Surface_Create(w, h, -1);
    SetReal(*result, double(id));
    SurfaceTag("Create %ix%i surface (id %i)", w, h, id);
}

BUILTIN(F_SurfaceCreateExt)
{
    (void)args;
    // The arguments are ignored and nothing is created; a script that goes on after the message
    // holds -1 as its id.
    SetReal(*result, -1.0);
    ReportScriptError("surface_create_ext() not supported", false);
}

BUILTIN(F_SurfaceCreateSpecial)
{
    const int w = GetArgInt32(args, 0), h = GetArgInt32(args, 1);
    CheckSize(w, h);
    // Same path as the plain create, with script argument 2 handed on as an extra last parameter.
    const int id = GR_Surface_CreateSpecial(w, h, -1, GetArgInt32(args, 2));
    SetReal(*result, double(id));
    SurfaceTag("Create %ix%i surface (id %i)", w, h, id);
}

BUILTIN(F_SurfaceResize)
{
    const int id = GetArgInt32(args, 0), w = GetArgInt32(args, 1), h = GetArgInt32(args, 2);
    // Failure is the default: each early return below leaves 0 unless it has set 1 itself.
    SetReal(*result, 0.0);
    // Both sides must lie in 1 to 8192 inclusive, so 8192 by 1 passes and 8193 by 1 is refused.
    // The test comes first and therefore covers the application surface too.
    if (w < 1 || w > 8192 || h < 1 || h > 8192) {
        ReportScriptError("Invalid surface dimensions", false);
        return;
    }
    // The application surface is not resized here: the new size is handed over as a request and
    // the script gets 1 straight away. So 1 means requested in this branch and resized in the one
    // below, and no debug tag is written.
    if (id == GR_Surface_ApplicationId()) {
        GR_Surface_RequestApplicationResize(w, h);
        SetReal(*result, 1.0);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        ReportScriptError("Surface does not exist", false);
        return;
    }
    // A failed resize gives 0 without a message from this handler, and the tag below is written
    // only after success.
    if (!GR_Surface_Resize(id, w, h))
        return;
    SetReal(*result, 1.0);
    SurfaceTag("Resize surface to %ix%i (id %i)", w, h, id);
}

BUILTIN(F_SurfaceFree)
{
    const int id = GetArgInt32(args, 0);
    GR_Surface_Free(id, false);
    // The tag is written whether or not the id named a surface, and result is left untouched.
    SurfaceTag("Free surface (id %i)", id);
}
BUILTIN(F_SurfaceExists) { SetReal(*result, GR_Surface_Exists(GetArgInt32(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_SurfaceGetWidth) { SetReal(*result, double(GR_Surface_GetWidth(GetArgInt32(args, 0)))); }
BUILTIN(F_SurfaceGetHeight) { SetReal(*result, double(GR_Surface_GetHeight(GetArgInt32(args, 0)))); }

BUILTIN(F_SurfaceGetTexture)
{
    // The texture's integer is widened to pointer size and carried in the pointer field. It is a
    // handle in pointer form, not an address to read through. Flags and kind are set by hand
    // because SetReal would make the value a number.
    result->ptr = reinterpret_cast<void*>(intptr_t(GR_Surface_GetTexture(GetArgInt32(args, 0))));
    result->flags = 0;
    result->kind = VALUE_PTR;
}

// The same call as the extended form, with its first parameter fixed at 0; there the script
// supplies it as argument 0 and the surface id moves to argument 1.
BUILTIN(F_SurfaceSetTarget) { SetReal(*result, GR_Surface_SetTarget(0, GetArgInt32(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_SurfaceSetTargetExt)
{
    SetReal(*result, GR_Surface_SetTarget(GetArgInt32(args, 0), GetArgInt32(args, 1)) ? 1.0 : 0.0);
}
BUILTIN(F_SurfaceResetTarget)
{
    (void)args;
    SetReal(*result, GR_Surface_ResetTarget() ? 1.0 : 0.0);
}
// The script speaks of disabling while the flag means enabled, so the value is inverted here and
// again in the getter. Passing true stores false, and the getter then returns 1.
BUILTIN(F_SurfaceDepthDisable) { g_SurfaceDepthEnabled = !GetArgBool(args, 0); }
BUILTIN(F_SurfaceGetDepthDisable)
{
    (void)args;
    SetReal(*result, g_SurfaceDepthEnabled ? 0.0 : 1.0);
}

BUILTIN(F_DrawSurface)
{
    if (CSurface* s = Existing(args, 0)) GR_Surface_Draw(s->id, GetArgFloat(args, 1), GetArgFloat(args, 2));
}

BUILTIN(F_DrawSurfaceExt)
{
    // Argument 6 is the colour, read as a signed integer and cast so that its 32 bits pass on
    // unchanged; argument 7 is the alpha.
    if (CSurface* s = Existing(args, 0))
        GR_Surface_DrawExt(s->id, GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                           GetArgFloat(args, 4), GetArgFloat(args, 5), uint32_t(GetArgInt32(args, 6)),
                           GetArgFloat(args, 7));
}

BUILTIN(F_DrawSurfaceStretched)
{
    // The short form shares its draw call with the extended one, filling in white and the current
    // draw alpha where that one reads arguments 5 and 6.
    if (CSurface* s = Existing(args, 0))
        GR_Surface_DrawStretched(s->id, GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                                 GetArgFloat(args, 4), kWhite, GR_GetDrawAlpha());
}

BUILTIN(F_DrawSurfaceStretchedExt)
{
    if (CSurface* s = Existing(args, 0))
        GR_Surface_DrawStretched(s->id, GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                                 GetArgFloat(args, 4), uint32_t(GetArgInt32(args, 5)), GetArgFloat(args, 6));
}

BUILTIN(F_DrawSurfacePart)
{
    // The id goes on as given, without the lookup the other draws make, so no message comes from
    // this handler. Scale 1 by 1, white and the current draw alpha stand in for arguments 7 to 10
    // of the extended form.
    GR_Surface_DrawPart(GetArgInt32(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                        GetArgFloat(args, 4), GetArgFloat(args, 5), GetArgFloat(args, 6), 1, 1, kWhite,
                        GR_GetDrawAlpha());
}

BUILTIN(F_DrawSurfacePartExt)
{
    GR_Surface_DrawPart(GetArgInt32(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                        GetArgFloat(args, 4), GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7),
                        GetArgFloat(args, 8), uint32_t(GetArgInt32(args, 9)), GetArgFloat(args, 10));
}

BUILTIN(F_DrawSurfaceGeneral)
{
    // Arguments 10 to 13 are four separate colours and 14 is the alpha. Their order must match the
    // parameters exactly, as most neighbours share a type and the compiler would accept a swap.
    if (CSurface* s = Existing(args, 0))
        GR_Surface_DrawGeneral(s->id, GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                               GetArgFloat(args, 4), GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7),
                               GetArgFloat(args, 8), GetArgFloat(args, 9), uint32_t(GetArgInt32(args, 10)),
                               uint32_t(GetArgInt32(args, 11)), uint32_t(GetArgInt32(args, 12)),
                               uint32_t(GetArgInt32(args, 13)), GetArgFloat(args, 14));
}

BUILTIN(F_DrawSurfaceTiled)
{
    // The tiling extent runs from 0, 0 to the room's size, not the surface's or the view's: a 1024
    // by 768 room passes 1024 and 768.
    if (CSurface* s = Existing(args, 0))
        GR_Surface_DrawTiled(s->id, GetArgFloat(args, 1), GetArgFloat(args, 2), 1, 1, true, true, 0, 0, RoomWidth(),
                             RoomHeight(), kWhite, GR_GetDrawAlpha());
}

BUILTIN(F_DrawSurfaceTiledExt)
{
    if (CSurface* s = Existing(args, 0))
        GR_Surface_DrawTiled(s->id, GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                             GetArgFloat(args, 4), true, true, 0, 0, RoomWidth(), RoomHeight(),
                             uint32_t(GetArgInt32(args, 5)), GetArgFloat(args, 6));
}

// Shared by both save built-ins. With whole set, the passed w and h are placeholders and are
// replaced by the surface's own size once the lookup has succeeded.
void SavePart(ScriptValue* args, int x, int y, int w, int h, bool whole)
{
    const char* name = GetArgString(args, 1);
    CSurface* s = Existing(args, 0);
    if (!s) return;
    if (whole) w = s->width, h = s->height;
    // The grabbed array belongs to this function and is released with delete[], so the grab must
    // return memory from new[]. A null grab writes no file.
    std::unique_ptr<uint32_t[]> pixels(GR_Surface_GrabPixels(s->id, x, y, w, h));
    if (pixels) GR_SavePixelsAsPNG(pixels.get(), w, h, name);
}

BUILTIN(F_SurfaceSave) { SavePart(args, 0, 0, 0, 0, true); }
BUILTIN(F_SurfaceSavePart)
{
    SavePart(args, GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4), GetArgInt32(args, 5), false);
}

// The pixel at (x, y) of the surface argument; 0 when there is none.
uint32_t SurfacePixel(ScriptValue* args)
{
    CSurface* s = Existing(args, 0);
    if (!s) return 0;
    // A one by one grab, so every pixel read costs an allocation and a read-back. A failed grab
    // gives 0, which a script cannot tell from a pixel whose value is 0.
    std::unique_ptr<uint32_t[]> p(GR_Surface_GrabPixels(s->id, GetArgInt32(args, 1), GetArgInt32(args, 2), 1, 1));
    return p ? p[0] : 0;
}

// Masks off the top byte and keeps the low 24 bits: 0xFF0000FF becomes 255 here, while the
// extended form returns 4278190335. A double holds any 32-bit value exactly.
BUILTIN(F_SurfaceGetPixel) { SetReal(*result, double(SurfacePixel(args) & 0xFFFFFFu)); }
BUILTIN(F_SurfaceGetPixelExt) { SetReal(*result, double(SurfacePixel(args))); }

void Copy(CSurface* dest, int x, int y, CSurface* source, int sx, int sy, int w, int h)
{
    // Leaving here is balanced, because no state has been pushed and no target bound yet. Past
    // this point the pop and the target reset must both run.
    if (!GR_Surface_SetTarget(0, dest->id)) return;
    RenderStateManager::PushState();
    // Depth and blending are off during the copy so that source pixels replace the old ones
    // instead of being tested or mixed. The push above lets the pop bring back the caller's
    // settings.
    RenderStateManager::SetRenderState(kRS_ZEnable, 0);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    Graphics_SurfaceCopy(GR_Texture_GetPlatformTexture(dest->texture), x, y,
                         GR_Texture_GetPlatformTexture(source->texture), sx, sy, w, h);
    RenderStateManager::PopState();
    GR_Surface_ResetTarget();
}

BUILTIN(F_SurfaceCopy)
{
    CSurface* d = GR_Surface_Get(GetArgInt32(args, 0));
    CSurface* s = GR_Surface_Get(GetArgInt32(args, 3));
    // Both ids are looked up before one shared test, so two missing surfaces give one message, not
    // two.
    if (!d || !s) {
        ReportScriptError(kNoSurface, false);
        return;
    }
    Copy(d, GetArgInt32(args, 1), GetArgInt32(args, 2), s, 0, 0, s->width, s->height);
}

BUILTIN(F_SurfaceCopyPart)
{
    CSurface* d = GR_Surface_Get(GetArgInt32(args, 0));
    CSurface* s = GR_Surface_Get(GetArgInt32(args, 3));
    if (!d || !s) {
        ReportScriptError(kNoSurface, false);
        return;
    }
    // Arguments 4 to 7 give the source corner and size, where the whole copy uses 0, 0 and the
    // source's width and height. They are passed on unclipped.
    Copy(d, GetArgInt32(args, 1), GetArgInt32(args, 2), s, GetArgInt32(args, 4), GetArgInt32(args, 5),
         GetArgInt32(args, 6), GetArgInt32(args, 7));
}

#undef BUILTIN

}  // namespace

// The handlers ignore the argument count they are given, so the number here must cover the highest
// index read: draw_surface_general reads up to args[14] and is entered with 15. Change both
// together.
void GraphicsFns_RegisterSurfaces()
{
    Function_Add("surface_create", F_SurfaceCreate, 2, 0);
    Function_Add("surface_create_ext", F_SurfaceCreateExt, 3, 0);
    Function_Add("surface_create_special", F_SurfaceCreateSpecial, 3, 0);
    Function_Add("surface_resize", F_SurfaceResize, 3, 0);
    Function_Add("surface_free", F_SurfaceFree, 1, 0);
    Function_Add("surface_exists", F_SurfaceExists, 1, 0);
    Function_Add("surface_get_width", F_SurfaceGetWidth, 1, 0);
    Function_Add("surface_get_height", F_SurfaceGetHeight, 1, 0);
    Function_Add("surface_get_texture", F_SurfaceGetTexture, 1, 0);
    Function_Add("surface_set_target", F_SurfaceSetTarget, 1, 0);
    Function_Add("surface_set_target_ext", F_SurfaceSetTargetExt, 2, 0);
    Function_Add("surface_reset_target", F_SurfaceResetTarget, 0, 0);
    Function_Add("surface_depth_disable", F_SurfaceDepthDisable, 1, 0);
    Function_Add("surface_get_depth_disable", F_SurfaceGetDepthDisable, 0, 0);
    Function_Add("draw_surface", F_DrawSurface, 3, 0);
    Function_Add("draw_surface_ext", F_DrawSurfaceExt, 8, 0);
    Function_Add("draw_surface_stretched", F_DrawSurfaceStretched, 5, 0);
    Function_Add("draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7, 0);
    Function_Add("draw_surface_part", F_DrawSurfacePart, 7, 0);
    Function_Add("draw_surface_part_ext", F_DrawSurfacePartExt, 11, 0);
    Function_Add("draw_surface_general", F_DrawSurfaceGeneral, 15, 0);
    Function_Add("draw_surface_tiled", F_DrawSurfaceTiled, 3, 0);
    Function_Add("draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7, 0);
    Function_Add("surface_save", F_SurfaceSave, 2, 0);
    Function_Add("surface_save_part", F_SurfaceSavePart, 6, 0);
    Function_Add("surface_getpixel", F_SurfaceGetPixel, 3, 0);
    Function_Add("surface_getpixel_ext", F_SurfaceGetPixelExt, 3, 0);
    Function_Add("surface_copy", F_SurfaceCopy, 4, 0);
    Function_Add("surface_copy_part", F_SurfaceCopyPart, 8, 0);
}
