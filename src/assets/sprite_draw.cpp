// Putting sprite frames on the current render target: the general and the quick draw, which
// first skip frames the view cannot show, and the stretched, part, general, tiled and
// four-corner draws. Frames go to the textured-quad drawers through their texture page entry
// (game-file and run-time frames alike) or, without entries, their texture slot; vector
// frames go to the vector drawer and skeletons to the skeleton drawer.
#include "assets/sprite.h"

#include <cmath>

#include "core/system/console.h"
#include "core/system/profiler.h"
#include "render/cameras/camera.h"
#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_settings.h"
#include "render/state/render_state.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_page_entry.h"
#include "assets/skeleton_sprite.h"

namespace {

// For the textured-quad drawers, which are handed radians; the vector and skeleton drawers get the
// angle in degrees as it came.
constexpr float kDegToRad = 3.1415927f / 180.0f;

// Off-view frames are still drawn under a perspective or 3D-rotated camera of a version-2 game.
bool CameraShowsAll()
{
    // In other games an off-view frame is skipped whatever the camera.
    if (!g_RenderSettings.version2)
        return false;
    const CCamera* camera = CCameraManager::GetActiveCamera();
    // Without an active camera the answer is false, so the culling result stands.
    return camera != nullptr && !camera->is2D;
}

// True when a circle of radius r around (x, y) misses the world culling rectangle.
bool OffView(float r, float x, float y)
{
    const CullRect& c = g_GraphicsFrame.worldCull;
    // Each term asks whether the circle lies wholly beyond one edge. With left at 0, a circle of
    // radius 32 at x = -40 is off, since 32 < 40; one that just touches the edge is kept.
    return r < float(c.top) - y || r < y - float(c.bottom) || r < float(c.left) - x || r < x - float(c.right);
}

// The culling rectangle is derived from the world transform and goes stale when that changes, so
// this must run before OffView is asked.
void RefreshCulling()
{
    if (g_GraphicsFrame.worldTransformChanged)
        GR_UpdateWorldCullRect();
}

// A failed draw is only logged; the caller carries on. A nameless sprite is printed as an empty
// string, because a null must not reach %s.
void Report(const CSprite& s, int ok)
{
    if (!ok)
        DebugConsole->Output("Error attempting to draw sprite %s\n", s.name ? s.name : "");
}

}  // namespace

// Frames are culled by a circle around the position before the sprite's kind picks the drawer.
void CSprite::SpriteDraw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                         float alpha)
{
    Profile_HotSection(kSectionSpriteDraw, [&]() __attribute__((always_inline)) {
        if (frameCount < 1)
            return;
        RefreshCulling();
        if (!g_D3D.cullBypass && !g_GR_3DMode && kind != kSpriteSkeleton) {
            const float radius = float(cullRadius);
            // Mirrored sprites have negative scales, hence the absolute values. The larger one is
            // taken: radius 20 at scales -3 and 1 gives 60. The circle is centred on the position,
            // about which the frame turns, so the angle does not matter, but cullRadius must reach
            // the corner farthest from the origin or visible frames would vanish.
            const float r = std::fmax(std::fabs(radius * xscale), std::fabs(radius * yscale));
            // The camera is looked up only for frames already found to be off view.
            if (OffView(r, x, y) && !CameraShowsAll())
                return;
        }
        if (kind == kSpriteSkeleton) {
            // A skeleton loaded from a file has a frameCount of 0x7FFFFFFF, so the test above lets
            // it through and wrapping has a range to work with.
            if (skeleton)
                skeleton->DrawFrame(Sprite_WrapFrame(frame, frameCount), x, y, xscale, yscale, angle, colour, alpha);
            return;
        }
        if (kind == kSpriteVector) {
            DrawVectorFrame(frame, float(xOrigin), float(yOrigin), x, y, xscale, yscale, angle, colour, alpha);
            return;
        }
        if (kind != kSpriteBitmap)
            return;
        const float radians = angle * kDegToRad;
        if (entries) {
            // Once the sprite has an entry list, the texture slots are not tried: a null entry
            // draws nothing and logs nothing.
            if (TexturePageEntry* e = FrameEntry(frame))
                Report(*this, GR_Texture_DrawExtTPE(e, float(xOrigin), float(yOrigin), x, y, xscale, yscale, radians,
                                                    colour, alpha));
            return;
        }
        // The wrapped index can be anything below frameCount, so a shorter texture list would be
        // read past its end; such a sprite is not drawn.
        if (textureCount >= frameCount)
            Report(*this, GR_Texture_DrawExt(textures[Sprite_WrapFrame(frame, frameCount)], float(xOrigin),
                                             float(yOrigin), x, y, xscale, yscale, radians, colour, alpha));
    });
}

// The quick form for scale 1, no rotation, white and full alpha, which lets it call drawers
// without those arguments.
void CSprite::SpriteDrawSimple(int32_t frame, float x, float y)
{
    Profile_HotSection(kSectionSpriteDrawSimple, [&]() __attribute__((always_inline)) {
        if (frameCount < 1)
            return;
        RefreshCulling();
        // At scale 1 cullRadius serves as it is, without the scaling done in SpriteDraw.
        if (!g_D3D.cullBypass && kind != kSpriteSkeleton && OffView(float(cullRadius), x, y) && !CameraShowsAll())
            return;
        if (kind == kSpriteSkeleton) {
            if (skeleton)
                skeleton->DrawFrame(Sprite_WrapFrame(frame, frameCount), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
            return;
        }
        if (kind == kSpriteVector) {
            DrawVectorFrame(frame, float(xOrigin), float(yOrigin), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
            return;
        }
        if (kind != kSpriteBitmap)
            return;
        // The plain drawers take no origin, so it is subtracted here: a sprite at x = 100 with
        // origin 16 starts at 84.
        const float px = x - float(xOrigin), py = y - float(yOrigin);
        if (entries) {
            if (TexturePageEntry* e = FrameEntry(frame))
                Report(*this, GR_Texture_DrawTPE(e, px, py));
            return;
        }
        if (textureCount >= frameCount)
            Report(*this, GR_Texture_Draw(textures[Sprite_WrapFrame(frame, frameCount)], px, py));
    });
}

// The origin is passed as 0, so (x, y) is the top-left corner of the stretched image. There is no
// view check here.
void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha)
{
    // !(w > 0) also turns away NaN, which w <= 0 would let pass. The width and height tests guard
    // the divisions below.
    if (frameCount < 1 || !(w > 0) || !(h > 0) || width <= 0 || height <= 0 || kind == kSpriteSkeleton)
        return;
    // A sprite 32 wide stretched to 80 is drawn at scale 2.5.
    const float sx = w / float(width), sy = h / float(height);
    if (kind == kSpriteVector) {
        DrawVectorFrame(frame, 0, 0, x, y, sx, sy, 0, colour, alpha);
        return;
    }
    if (kind != kSpriteBitmap)
        return;
    if (entries) {
        if (TexturePageEntry* e = FrameEntry(frame))
            Report(*this, GR_Texture_DrawExtTPE(e, 0, 0, x, y, sx, sy, 0, colour, alpha));
        return;
    }
    if (textureCount >= frameCount)
        Report(*this, GR_Texture_DrawExt(textures[Sprite_WrapFrame(frame, frameCount)], 0, 0, x, y, sx, sy, 0,
                                         colour, alpha));
}

// Draws a sub-rectangle of a bitmap frame without rotation. The sprite's origin is not applied, so
// x and y go to the drawer as given; vector and skeleton sprites draw nothing.
void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha)
{
    if (frameCount < 1 || kind != kSpriteBitmap)
        return;
    if (entries) {
        if (TexturePageEntry* e = FrameEntry(frame))
            Report(*this, GR_Texture_DrawPartTPE(e, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha));
        return;
    }
    if (textureCount >= frameCount)
        Report(*this, GR_Texture_DrawPart(textures[Sprite_WrapFrame(frame, frameCount)], left, top, w, h, x, y,
                                          xscale, yscale, 0, colour, alpha));
}

// Here the culling circle surrounds the drawn part rather than the whole sprite, so cullRadius is
// not used.
void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (frameCount < 1 || kind != kSpriteBitmap)
        return;
    RefreshCulling();
    const float radians = angle * kDegToRad;
    if (!g_D3D.cullBypass) {
        const float s = std::sin(radians), c = std::cos(radians);
        const float m = std::fmax(xscale, yscale);
        // The middle of the part is turned about (x, y) to centre the circle. For a 40 by 30 part
        // at (100, 50), scale 1 and angle 0, the centre is (120, 65); at 90 degrees it is (115,
        // 30), because the part then points upward.
        const float cy = y - (s * w * 0.5f - c * h * 0.5f) * m;
        const float cx = m * (s * h * 0.5f + c * w * 0.5f) + x;
        // Half the diagonal, the least radius that covers the part at any angle: 25 for 40 by 30.
        const float radius = std::sqrt(h * h + w * w) * m * 0.5f;
        if (OffView(radius, cx, cy) && !CameraShowsAll())
            return;
    }
    if (entries) {
        if (TexturePageEntry* e = FrameEntry(frame))
            Report(*this, GR_Texture_DrawGeneralTPE(e, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3,
                                                    c4, alpha));
        return;
    }
    if (textureCount >= frameCount)
        Report(*this, GR_Texture_DrawGeneral(textures[Sprite_WrapFrame(frame, frameCount)], left, top, w, h, x, y,
                                             xscale, yscale, radians, c1, c2, c3, c4, alpha));
}

// Tiles can cover the view even when (x, y) lies far outside it, so the position is not used to
// skip the draw.
void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha)
{
    if (frameCount < 1)
        return;
    if (kind == kSpriteVector) {
        DrawTiledVector(frame, x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth, areaHeight, colour,
                        alpha);
        return;
    }
    if (kind != kSpriteBitmap)
        return;
    if (entries) {
        if (TexturePageEntry* e = FrameEntry(frame))
            Report(*this, GR_Texture_DrawTiledTPE(e, float(xOrigin), float(yOrigin), x, y, xscale, yscale, htile,
                                                  vtile, colour, alpha));
        return;
    }
    if (textureCount >= frameCount)
        Report(*this, GR_Texture_DrawTiled(textures[Sprite_WrapFrame(frame, frameCount)], float(xOrigin),
                                           float(yOrigin), x, y, xscale, yscale, htile, vtile, areaLeft, areaTop,
                                           areaWidth, areaHeight, colour, alpha));
}

// Works through texture page entries alone: a sprite that has only texture slots draws nothing.
// The four corners are passed on in the order given, with neither origin nor scale applied.
void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha)
{
    if (frameCount < 1 || kind != kSpriteBitmap || entries == nullptr)
        return;
    if (TexturePageEntry* e = FrameEntry(frame))
        Report(*this, GR_Texture_DrawPosTPE(e, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha));
}
