// draw_clear and the screen read-back.
#include "render/draw/screen_clear.h"

#include "platform/window/window_ops.h"
#include "render/backend/backend_states.h"
#include "render/images/bitmap.h"
#include "render/backend/device.h"
#include "render/state/graphics_frame.h"
#include "render/draw/surface_pixels.h"
#include "render/draw/surfaces.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/gl_api.h"
#include "render/draw/primitives.h"
#include "render/backend/vertex_batch.h"

#include <cerrno>
#include <cstring>
#include <memory>

// Clears the current render target and reads its pixels back as blocks with the top row first.
// Clearing and reading both flush the vertex batch beforehand, so shapes already queued land
// before the target is wiped or sampled. Graphics_GrabScreenRect does the reading: GR_GetPixel
// asks it for a 1 x 1 block, and GR_ScreenToBitmap cuts the rectangle to the view area first.
void GR_Draw_Clear(uint32_t colour)
{
    Graphics_Flush();
    // A surface on a larger texture, with the viewport exactly over it, is cleared one row and
    // one column further.
    const CSurface* s = GR_Surface_Get(GR_Surface_CurrentTarget(0));
    const PlatformTexture* t = s ? GR_Texture_GetPlatformTexture(s->texture) : nullptr;
    const int32_t* vp = g_GraphicsFrame.viewport;
    if (t && vp[0] == 0 && vp[1] == 0 && vp[2] == s->width && vp[3] == s->height &&
        (t->width > s->width || t->height > s->height)) {
        // A 100 x 50 surface on a 128 x 64 texture is cleared as 101 x 51; the texture size caps
        // the extra row and column.
        const int w = t->width < s->width + 1 ? t->width : s->width + 1;
        const int h = t->height < s->height + 1 ? t->height : s->height + 1;
        GR_D3D_SetViewport(0, 0, w, h);
        Graphics_Clear(colour, 1.0f, 0, 7);
        // vp points at the live frame viewport, so the size is restored from the surface and not
        // from values the wider viewport may have replaced.
        GR_D3D_SetViewport(vp[0], vp[1], s->width, s->height);
        return;
    }
    Graphics_Clear(colour, 1.0f, 0, 7);
}

void GR_Draw_ClearAlpha(uint32_t colour, double alpha) { GR_Draw_Clear(GR_ColourWithAlpha(colour, GR_AlphaToByte(alpha))); }

uint32_t* Graphics_GrabScreenRect(int x, int y, int w, int h)
{
    if (!g_Device.present || w <= 0 || h <= 0 || int64_t(w) * h > kMaxReadPixels) return nullptr;
    Graphics_Flush();
    uint32_t* out = Graphics_NewPixelBlock(w, h);
    if (!out) return nullptr;
    // The part inside the target, in top-left coordinates; the rest stays 0. A render target
    // holds its rows top-down already; the window bottom-up.
    const RenderTargetEntry& target = RenderTarget_Current();
    const bool window = target.framebuffer == 0;
    const int W = window ? Window_GetWidth() : target.width, H = window ? Window_GetHeight() : target.height;
    const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int64_t x1 = int64_t(x) + w > W ? W : int64_t(x) + w, y1 = int64_t(y) + h > H ? H : int64_t(y) + h;
    // A rectangle wholly outside the target yields the zeroed block, not null.
    if (x1 <= x0 || y1 <= y0) return out;
    const int cw = int(x1 - x0), ch = int(y1 - y0);
    std::unique_ptr<uint32_t[]> rows(Graphics_NewPixelBlock(cw, ch));
    if (!rows) {
        delete[] out;
        return nullptr;
    }
    g_GL.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL counts window rows from the bottom: with H = 480, y0 = 10 and ch = 20 the read starts at
    // row 450, and the copy below reverses the rows.
    g_GL.ReadPixels(int(x0), window ? H - int(y0) - ch : int(y0), cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, rows.get());
    for (int r = 0; r < ch; r++)
        std::memcpy(out + size_t(y0 - y + r) * size_t(w) + size_t(x0 - x),
                    rows.get() + size_t(window ? ch - 1 - r : r) * size_t(cw), size_t(cw) * 4);
    return out;
}

uint32_t GR_GetPixel(int x, int y)
{
    uint32_t* p = Graphics_GrabScreenRect(x, y, 1, 1);
    if (!p) return 0;
    uint32_t v = p[0];
    delete[] p;
    return v;
}

IBitmap* GR_ScreenToBitmap(int x, int y, int width, int height)
{
    const CullRect& area = g_GraphicsFrame.viewCull;
    const int64_t areaW = int64_t(area.right) - area.left, areaH = int64_t(area.bottom) - area.top;
    // Only the origin moves: x = -10 with width 50 reads columns 0 to 49, not 0 to 39.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    int64_t w = width, h = height;
    if (x + w > areaW) w = areaW - x;
    if (y + h > areaH) h = areaH - y;
    if (w < 1 || h < 1) return nullptr;
    // The grab also returns null without touching errno, for example without a device, so an old
    // ENOMEM must not be left to be mistaken for a refusal.
    errno = 0;
    std::unique_ptr<uint32_t[]> pixels(Graphics_GrabScreenRect(x, y, int(w), int(h)));
    // A read refused (said) gives no bitmap, not a blank one in the screen's place.
    if (!pixels && errno == ENOMEM) return nullptr;
    return TBitmap_FromPixels(pixels.get(), int(w), int(h));
}
