// The surface table, creation, resizing and freeing, drawing a surface and reading it back.
#include "render/draw/surfaces.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "data/buffer_surface_link.h"
#include "render/images/bitmap.h"
#include "render/backend/device.h"
#include "render/draw/surface_pixels.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "vm/debug/error_report.h"

#include <cstring>
#include <map>
#include <memory>

namespace {

// Owns the surfaces: a table maps each id to a record with a texture slot and a size, and callers
// work with ids. Creation and resizing both go through Create, which fills a record or removes it
// on failure. Drawing looks the record up and hands its texture to the texture drawing calls, and
// reading back goes through the surface's frame buffer. The application surface lives in the same
// table, but its id, size and pending resize are held separately. The last part connects surfaces
// to buffers through a table of functions.
constexpr float kDegToRad = 0.017453292f;

std::map<int, std::unique_ptr<CSurface>> s_table;   // ordered by id
// Only ever goes up, even across GR_Surface_FreeAll, so a stale id does not come to mean a newer
// surface.
int s_nextId;
int32_t s_appId = kNoApplicationSurface;
// A separate copy of the application surface's size. The width and height getters answer from it
// for that id without looking in the table.
int s_appWidth = -1, s_appHeight = -1;
bool s_appResizePending;
int s_appNewWidth, s_appNewHeight;

// windowOrder: stored in the window's channel order (the application surface: drawn into every
// frame and copied to the window). A surface the game asks for larger than the driver's largest
// texture cannot be made: there is none. The application surface follows the window, which may
// be larger, and is made as large as the driver takes.
int MakeTexture(CSurface* s, int width, int height, bool special, int kind, bool windowOrder)
{
    if (width <= 0 || height <= 0) return -1;
    const int largest = Graphics_GetMaxTextureSize();
    if (!windowOrder && largest > 0 && (width > largest || height > largest)) return -1;
    if (special) return GR_Texture_Create(width, height, true, 1, kind);
    return GR_Texture_Create(width, height, true, windowOrder ? kAllocWindowOrder : 0, 4);
}

// With id -1 a new record is made; with another id the record must already exist, and its texture
// is replaced without freeing the old one, so callers release that first. On failure the record is
// erased, so the id stops existing.
int Create(int width, int height, int id, bool special, int kind, bool windowOrder = false)
{
    CSurface* s = nullptr;
    if (id == -1) {
        while (s_table.count(s_nextId)) s_nextId++;
        id = s_nextId++;
        s = (s_table[id] = std::make_unique<CSurface>(CSurface{id, -1, 0, 0})).get();
    } else {
        auto it = s_table.find(id);
        if (it == s_table.end()) return -1;
        s = it->second.get();
    }
    const int slot = MakeTexture(s, width, height, special, kind, windowOrder);
    // A slot number alone is not enough: the slot must also have a platform texture. Otherwise it
    // is freed again below.
    if (slot >= 0 && GR_Texture_GetPlatformTexture(slot)) {
        s->texture = slot;
        s->width = width;
        s->height = height;
        if (id == s_appId) s_appWidth = width, s_appHeight = height;
        return id;
    }
    if (slot >= 0) GR_Texture_Free(slot);
    if (id == s_appId) s_appWidth = s_appHeight = 1;
    s_table.erase(id);
    return -1;
}

bool IsBound(int id)
{
    for (int slot = 0; slot < 4; slot++)
        if (GR_Surface_CurrentTarget(slot) == id) return true;
    return false;
}

// Unbinds and frees the surface's texture (the record stays).
void Release(CSurface* s)
{
    // A bound surface is reset before its texture goes, so that drawing does not stay aimed at a
    // freed texture.
    if (IsBound(s->id)) GR_Surface_ResetTarget();
    if (s->texture >= 0) GR_Texture_Free(s->texture);
    s->texture = -1;
}

int SurfaceTexture(int id)
{
    CSurface* s = GR_Surface_Get(id);
    return s ? s->texture : -1;
}

}  // namespace

CSurface* GR_Surface_Get(int id)
{
    auto it = s_table.find(id);
    return it == s_table.end() ? nullptr : it->second.get();
}

// (A resize of the application surface makes it again under its id.)
int GR_Surface_Create(int width, int height, int id)
{
    // The application surface keeps its window channel order when it is remade. The id >= 0 test
    // keeps a creation with -1 from matching, whatever s_appId holds.
    return Create(width, height, id, false, 4, id >= 0 && id == s_appId);
}

int GR_Surface_CreateApplication(int width, int height)
{
    // Create compares against the s_appId held before this call, so it does not record the new
    // surface's size; GR_Surface_SetApplicationSize can set it.
    const int id = Create(width, height, -1, false, 4, true);
    s_appId = id >= 0 ? id : kNoApplicationSurface;
    return id;
}
int GR_Surface_CreateSpecial(int width, int height, int id, int kind) { return Create(width, height, id, true, kind); }
bool GR_Surface_Exists(int id) { return GR_Surface_Get(id) != nullptr; }
int GR_Surface_Count() { return int(s_table.size()); }

int GR_Surface_GetWidth(int id)
{
    if (id == s_appId) return s_appWidth;
    CSurface* s = GR_Surface_Get(id);
    return s ? s->width : -1;
}

int GR_Surface_GetHeight(int id)
{
    if (id == s_appId) return s_appHeight;
    CSurface* s = GR_Surface_Get(id);
    return s ? s->height : -1;
}

int GR_Surface_GetTexture(int id) { return SurfaceTexture(id); }

// Frees the texture but keeps the record, so that Create finds it and the id survives. For a known
// id, false means the surface is gone: a width of 0, for example, makes no texture and Create
// erases the record.
bool GR_Surface_Resize(int id, int width, int height)
{
    Graphics_Flush();
    CSurface* s = GR_Surface_Get(id);
    if (!s) return false;
    Release(s);
    s->width = s->height = 0;
    if (id == s_appId) s_appWidth = s_appHeight = 1;
    return GR_Surface_Create(width, height, id) >= 0;
}

void GR_Surface_Free(int id, bool force)
{
    // The application surface survives an ordinary free; only force removes it.
    if (id == s_appId && !force) return;
    Graphics_Flush();
    CSurface* s = GR_Surface_Get(id);
    if (!s) return;
    Release(s);
    s_table.erase(id);
}

void GR_Surface_FreeAll()
{
    // Release needs the records for their ids and texture slots, so the table is cleared only
    // afterwards. The application surface goes too, without any force.
    for (auto& [id, s] : s_table) Release(s.get());
    s_table.clear();
    s_appId = kNoApplicationSurface;
}

void GR_Surface_Draw(int id, float x, float y)
{
    if (CSurface* s = GR_Surface_Get(id)) GR_Texture_Draw(s->texture, x, y);
}

void GR_Surface_DrawExt(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    // The angle arrives in degrees and is passed on in radians: 90 becomes about 1.5708.
    if (CSurface* s = GR_Surface_Get(id))
        GR_Texture_DrawExt(s->texture, 0, 0, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
}

void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    CSurface* s = GR_Surface_Get(id);
    // Written as !(width > 0) so that a NaN is refused along with zero and negative sizes. The
    // surface's own size is checked because it is the divisor below.
    if (!s || !(width > 0) || !(height > 0) || s->width <= 0 || s->height <= 0) return;
    // The wanted size becomes a scale: 200 wide from a 50-wide surface gives 4.
    GR_Texture_DrawExt(s->texture, 0, 0, x, y, width / float(s->width), height / float(s->height), 0, colour, alpha);
}

bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha)
{
    CSurface* s = GR_Surface_Get(id);
    if (!s) {
        // Unlike the other draw calls here, which skip a missing surface silently, this one
        // reports it and returns false.
        ReportScriptError("Trying to use non-existing surface.", false);
        return false;
    }
    GR_Texture_DrawPart(s->texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    return true;
}

void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha)
{
    if (CSurface* s = GR_Surface_Get(id))
        GR_Texture_DrawGeneral(s->texture, left, top, width, height, x, y, xscale, yscale, angle * kDegToRad, c1, c2,
                               c3, c4, alpha);
}

void GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool htile, bool vtile, float left,
                          float top, float right, float bottom, uint32_t colour, float alpha)
{
    // The area arrives as edges and is passed on as a size: left 10 and right 110 become a width
    // of 100.
    if (CSurface* s = GR_Surface_Get(id))
        GR_Texture_DrawTiled(s->texture, 0, 0, x, y, xscale, yscale, htile, vtile, left, top, right - left,
                             bottom - top, colour, alpha);
}

uint32_t* GR_Surface_GrabPixels(int id, int x, int y, int width, int height)
{
    if (!g_Device.present) return nullptr;
    Graphics_Flush();
    CSurface* s = GR_Surface_Get(id);
    PlatformTexture* t = s ? GR_Texture_GetPlatformTexture(s->texture) : nullptr;
    if (!t) return nullptr;
    return Graphics_GrabSurfacePixels(t, x, y, width, height);
}

IBitmap* GR_Surface_ToBitmap(int id, int x, int y, int width, int height)
{
    CSurface* s = GR_Surface_Get(id);
    PlatformTexture* t = s ? GR_Texture_GetPlatformTexture(s->texture) : nullptr;
    // Only a warning. The read goes on, and pixels outside the texture come back as 0. The sums
    // are 64-bit so that a huge width cannot wrap round and pass the test.
    if (t && (x < 0 || y < 0 || int64_t(x) + width > t->width || int64_t(y) + height > t->height))
        DebugConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x,
                             y, width, height);
    uint32_t* pixels = GR_Surface_GrabPixels(id, x, y, width, height);
    if (!pixels) return nullptr;
    IBitmap* bitmap = TBitmap_FromPixels(pixels, width, height);
    // The pixel block belongs to this function, so it is freed once the bitmap has been made.
    delete[] pixels;
    return bitmap;
}

int32_t GR_Surface_ApplicationId() { return s_appId; }
void GR_Surface_SetApplicationId(int32_t id) { s_appId = id; }
void GR_Surface_GetApplicationSize(int* width, int* height)
{
    *width = s_appWidth;
    *height = s_appHeight;
}
void GR_Surface_SetApplicationSize(int width, int height)
{
    s_appWidth = width;
    s_appHeight = height;
}

// Holds one request only: a second call before it is taken replaces the first size.
void GR_Surface_RequestApplicationResize(int width, int height)
{
    s_appNewWidth = width;
    s_appNewHeight = height;
    s_appResizePending = true;
}

// Hands out each request once, clearing the flag as it does. When none is pending, the outputs are
// left untouched.
bool GR_Surface_TakeApplicationResize(int* width, int* height)
{
    if (!s_appResizePending) return false;
    s_appResizePending = false;
    *width = s_appNewWidth;
    *height = s_appNewHeight;
    return true;
}

namespace {

bool LinkExists(int32_t id) { return GR_Surface_Exists(id); }
int32_t LinkWidth(int32_t id) { return GR_Surface_GetWidth(id); }
int32_t LinkHeight(int32_t id) { return GR_Surface_GetHeight(id); }
uint8_t* LinkGrab(int32_t id, int32_t w, int32_t h)
{
    uint32_t* p = GR_Surface_GrabPixels(id, 0, 0, w, h);
    if (!p) return nullptr;
    // The buffers free the block through the memory manager.
    auto* out = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(w) * size_t(h) * 4));
    // If the memory manager gives no block, the copy is skipped, p is still freed and the caller
    // gets null.
    if (out) std::memcpy(out, p, size_t(w) * size_t(h) * 4);
    delete[] p;
    return out;
}
void LinkWrite(const uint8_t* pixels, int32_t id, int32_t w, int32_t h)
{
    CSurface* s = GR_Surface_Get(id);
    PlatformTexture* t = s ? GR_Texture_GetPlatformTexture(s->texture) : nullptr;
    if (!t || !g_Device.present) return;
    // The buffer holds plain bytes, which need not be aligned for 32-bit words, so they are copied
    // into a word array before the upload. The caller must supply w * h * 4 bytes and positive
    // sizes.
    std::unique_ptr<uint32_t[]> copy(new uint32_t[size_t(w) * size_t(h)]);
    std::memcpy(copy.get(), pixels, size_t(w) * size_t(h) * 4);
    Graphics_WriteSurfaceRect(copy.get(), t, 0, 0, w, h);
}

}  // namespace

// Fills in the functions that let buffers check, measure, read and write surfaces by id. It has to
// run before a buffer uses the link.
void Surfaces_InstallBufferLink()
{
    g_BufferSurfaceLink.exists = LinkExists;
    g_BufferSurfaceLink.width = LinkWidth;
    g_BufferSurfaceLink.height = LinkHeight;
    g_BufferSurfaceLink.grabPixels = LinkGrab;
    g_BufferSurfaceLink.writePixels = LinkWrite;
}
