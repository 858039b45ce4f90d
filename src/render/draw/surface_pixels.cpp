// Reading pixels back from textures and render targets, writing pixels into a texture, and
// copying between render targets.
#include "render/draw/surface_pixels.h"

#include "core/maths/matrix.h"
#include "render/backend/backend_states.h"
#include "render/threed/d3d_state.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/images/image_decode.h"
#include "render/draw/texture_draw.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "vm/calls/builtin_table.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The rectangle of a w x h read at (x, y) that lies inside a W x H source.
struct Clip {
    int sx, sy;   // first source pixel
    int dx, dy;   // where it lands in the result
    int w, h;     // <= 0: nothing inside
};

// The sums are 64-bit so that x + w cannot overflow. Reading 10 columns from x = -3 of a 64-wide
// source gives sx = 0, dx = 3, w = 7: seven pixels, placed from column 3 of the result. A
// rectangle past the edge gives a size of zero or less, which callers must test before using it.
Clip ClipTo(int x, int y, int w, int h, int W, int H)
{
    int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int64_t x1 = int64_t(x) + w, y1 = int64_t(y) + h;
    if (x1 > W) x1 = W;
    if (y1 > H) y1 = H;
    return Clip{int(x0), int(y0), int(x0 - x), int(y0 - y), int(x1 - x0), int(y1 - y0)};
}

// Reads the clipped part of the bound frame buffer into its place in the block; false (said)
// when the rows' memory is refused.
bool ReadInto(uint32_t* out, int w, const Clip& c)
{
    // Nothing inside the source counts as success, as the caller's zeroed block is already the
    // right answer.
    if (c.w <= 0 || c.h <= 0) return true;
    std::unique_ptr<uint32_t[]> rows(Graphics_NewPixelBlock(c.w, c.h));
    if (!rows) return false;
    // Rows of 4-byte pixels are multiples of 4, so this alignment packs them without padding and
    // the copy can step by c.w.
    g_GL.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g_GL.ReadPixels(c.sx, c.sy, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE, rows.get());
    for (int r = 0; r < c.h; r++)
        std::memcpy(out + size_t(c.dy + r) * size_t(w) + size_t(c.dx), rows.get() + size_t(r) * size_t(c.w),
                    size_t(c.w) * 4);
    return true;
}

// Ends each detour to another frame buffer, so that later drawing goes to the current render
// target again.
void BindCurrentTarget()
{
    GRAPHICS_BIND_SITE();
    Graphics_BindFramebuffer(int(RenderTarget_Current().framebuffer));
}

}  // namespace

uint32_t* Graphics_NewPixelBlock(int w, int h)
{
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxReadPixels) return nullptr;
    // The trailing () zeroes the block. The clipped reads rely on it, since they write only the
    // part inside the source.
    uint32_t* block = new (std::nothrow) uint32_t[size_t(w) * size_t(h)]();
    if (!block) {
        Function_ReportRefusal();
    }
    return block;
}

uint32_t* Graphics_GrabSurfacePixels(PlatformTexture* t, int x, int y, int w, int h)
{
    // Frame buffer 0 is the window's own in GL, so it cannot stand for a texture's.
    if (!t || !g_Device.present || t->framebuffer == kNoGLName || t->framebuffer == 0) return nullptr;
    uint32_t* out = Graphics_NewPixelBlock(w, h);
    if (!out) return nullptr;
    Graphics_Flush();
    GRAPHICS_BIND_SITE();
    Graphics_BindFramebuffer(int(t->framebuffer));
    const bool read = ReadInto(out, w, ClipTo(x, y, w, h, t->width, t->height));
    // Rebinding comes before the result is checked, so a failed read also leaves the current
    // target bound.
    BindCurrentTarget();
    if (!read) {
        delete[] out;
        return nullptr;
    }
    return out;
}

uint32_t* Graphics_GrabTexturePixels(PlatformTexture* t, int x, int y, int w, int h)
{
    if (!t) return nullptr;
    const Clip c = ClipTo(x, y, w, h, t->width, t->height);
    const bool noFramebuffer = t->framebuffer == kNoGLName || t->framebuffer == 0;
    // Source pixels serve textures without a frame buffer when the texture scale is not 1 or no GL
    // texture exists yet. A render target always takes the GL path below, because its contents
    // were drawn there. If no source pixels are found, the GL path is tried as well.
    if (noFramebuffer && (g_TextureScale != 1 || t->texture == kNoGLName)) {
        bool mustFree = false;
        const uint32_t* src = GetTexturePixels(t, &mustFree);
        if (src) {
            uint32_t* out = Graphics_NewPixelBlock(w, h);
            if (out)
                for (int r = 0; r < c.h; r++)
                    std::memcpy(out + size_t(c.dy + r) * size_t(w) + size_t(c.dx),
                                src + size_t(c.sy + r) * size_t(t->width) + size_t(c.sx), size_t(c.w) * 4);
            // Runs after the copy, since src points at the decoded data, and also when the block
            // was refused, so that data is released either way.
            if (mustFree) FreePNGData();
            return out;
        }
    }
    if (t->texture == kNoGLName || !g_Device.present) return nullptr;
    uint32_t* out = Graphics_NewPixelBlock(w, h);
    if (!out) return nullptr;
    Graphics_Flush();
    // GL reads pixels from a frame buffer, not from a texture, so the texture is attached to a
    // temporary one for the read.
    GLuint fb = 0;
    g_GL.GenFramebuffers(1, &fb);
    GRAPHICS_BIND_SITE();
    Graphics_BindFramebuffer(int(fb));
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    const bool read = ReadInto(out, w, c);
    // Deleting the bound frame buffer makes GL fall back to frame buffer 0, so the current target
    // has to be bound again afterwards.
    g_GL.DeleteFramebuffers(1, &fb);
    BindCurrentTarget();
    if (!read) {
        delete[] out;
        return nullptr;
    }
    return out;
}

void Graphics_WriteSurfaceRect(const uint32_t* pixels, PlatformTexture* t, int x, int y, int w, int h)
{
    // Queued quads may still sample the old pixels, so they are drawn before the texture changes.
    Graphics_Flush();
    if (!t || !pixels || w <= 0 || h <= 0) return;
    const Clip c = ClipTo(x, y, w, h, t->width, t->height);
    if (c.w <= 0 || c.h <= 0) return;
    // TexSubImage2D only fills storage that already exists, so a texture without a GL name has to
    // be made first.
    if (t->texture == kNoGLName) Texture_MakeMissing(t);
    GLint before = 0;
    g_GL.GetIntegerv(GL_TEXTURE_BINDING_2D, &before);
    g_GL.BindTexture(GL_TEXTURE_2D, t->texture);
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (c.w == w && c.h == h) {
        g_GL.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        // Clipped rows go up one at a time, because the source still steps by the full w. With x =
        // -2, y = -1 and w = 8 the first pixel used is 1 * 8 + 2 = 10.
        const uint32_t* row = pixels + size_t(c.dy) * size_t(w) + size_t(c.dx);
        for (int r = 0; r < c.h; r++, row += w)
            g_GL.TexSubImage2D(GL_TEXTURE_2D, 0, c.sx, c.sy + r, c.w, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    }
    g_GL.BindTexture(GL_TEXTURE_2D, GLuint(before));
}

void Graphics_SurfaceCopy(PlatformTexture* d, int x, int y, PlatformTexture* s, int sx, int sy, int w, int h)
{
    if (!d || !s || d->width <= 0 || d->height <= 0 || s->width <= 0 || s->height <= 0) return;
    if (d->framebuffer == kNoGLName || d->framebuffer == 0) return;
    Graphics_Flush();
    CMatrix saved[3];
    Graphics_GetMatrix(kMatrixView, saved[0]);
    Graphics_GetMatrix(kMatrixProjection, saved[1]);
    Graphics_GetMatrix(kMatrixWorld, saved[2]);
    GRAPHICS_BIND_SITE();
    Graphics_BindFramebuffer(int(d->framebuffer));
    const int flip = g_YFlip;
    g_YFlip = -1;
    GR_D3D_SetProjectionOrtho(0, 0, float(d->width), float(d->height), 0);
    // Viewport and scissor are set straight on GL, so g_Device.viewport is still there to restore
    // from at the end.
    g_GL.Viewport(0, 0, d->width, d->height);
    g_GL.Scissor(0, 0, d->width, d->height);
    // In floats throughout: script-given rectangles may overflow int.
    const float fx = float(x), fy = float(y), fw = float(w), fh = float(h), fsx = float(sx), fsy = float(sy);
    const float sw = float(s->width), sh = float(s->height);
    // Texture coordinates are fractions of the source: sx = 16 and w = 32 on a 64-wide texture run
    // from 0.25 to 0.75.
    GR_Texture_DrawQuad(s, fx, fy, fx + fw, fy, fx + fw, fy + fh, fx, fy + fh, fsx / sw, fsy / sh, (fsx + fw) / sw,
                        (fsy + fh) / sh, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The quad is only queued until this flush, so it must be drawn before the flip, matrices and
    // target are put back.
    Graphics_Flush();
    g_YFlip = flip;
    Graphics_SetMatrix(kMatrixWorld, saved[2]);
    Graphics_SetMatrix(kMatrixView, saved[0]);
    Graphics_SetMatrix(kMatrixProjection, saved[1]);
    Graphics_SetViewport(g_Device.viewport[0], g_Device.viewport[1], g_Device.viewport[2], g_Device.viewport[3]);
    BindCurrentTarget();
}
