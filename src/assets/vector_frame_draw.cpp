// Drawing a vector sprite's frame: its placements in order, with clip masks counted in the
// stencil buffer (a placement shows only where every active mask covers it), and the tiled
// draw that repeats a frame over an area.
#include <cmath>
#include <vector>

#include "assets/sprite.h"
#include "assets/vector_data.h"
#include "assets/vector_draw.h"
#include "render/state/render_state.h"

namespace {

CMatrix Scaled(float x, float y)
{
    CMatrix m{};
    m.m[0] = x, m.m[5] = y, m.m[10] = m.m[15] = 1;
    return m;
}

// The translation sits in elements 12 and 13, the row-vector layout, so in the products below the
// left factor acts on a point first.
CMatrix Moved(float x, float y)
{
    CMatrix m = Scaled(1, 1);
    m.m[12] = x, m.m[13] = y;
    return m;
}

}  // namespace

// Serves both visible placements and clip masks; the stencil state set beforehand by
// DrawVectorFrame decides which of the two the triangles become.
void CSprite::DrawSubshape(const VectorSubshape& s, const CMatrix& transform, const CMatrix& fillBase,
                           const int32_t a[4], const int32_t b[4], bool antiAlias)
{
    if (vector == nullptr || s.itemPosition < 0 || size_t(s.itemPosition) >= vector->items.size())
        return;
    VectorDraw d;
    d.placement.Multiply(s.matrix, transform);
    d.fringeScale = antiAlias ? Vector_FringeScale(d.placement) : 1.0f;
    d.antiAlias = antiAlias;
    d.fillBase = fillBase;
    for (int c = 0; c < 4; ++c) {
        d.a[c] = a[c];
        d.b[c] = b[c];
        d.multiply[c] = s.multiply[c];
        d.add[c] = s.add[c];
        d.fringeAdd[c] = s.fringeAdd[c];
    }
    Vector_FillTexture(*this, &d);
    if (s.drawFlag == 0)
        return;
    Vector_DrawShape(*this, vector->items[size_t(s.itemPosition)], d);
}

void CSprite::DrawVectorFrame(int32_t frame, float xo, float yo, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha)
{
    if (vector == nullptr || vector->timeline.frames.empty())
        return;
    // Sampler addressing and stencil state are saved before the first placement and put back at
    // the end, so a return added between must restore them too.
    const uint32_t addressU = RenderStateManager::GetSamplerState(0, kSS_AddressU);
    const uint32_t addressV = RenderStateManager::GetSamplerState(0, kSS_AddressV);
    const VectorStencil saved = Vector_SaveStencil();
    const VectorFrame& f = vector->timeline.frames[size_t(
        Sprite_WrapFrame(frame, int32_t(vector->timeline.frames.size())))];

    const float scaledAlpha = alpha * 255.0f;
    // Alpha is range-checked before the cast, since converting NaN or a huge float to int is
    // undefined. 0.5 gives 127.5 and so 127, 2.0 gives 255, and negative or NaN gives 0.
    const int32_t al = scaledAlpha >= 256.0f ? 255 : scaledAlpha < 0 || !(scaledAlpha == scaledAlpha) ? 0
                                                                                                    : int32_t(scaledAlpha);
    const int32_t r = int32_t(colour & 0xFF), g = int32_t((colour >> 8) & 0xFF), bl = int32_t((colour >> 16) & 0xFF);
    const int32_t A[4] = {r, g, bl, al}, B[4] = {r, g, bl, 0};

    CMatrix rotation, t1, t2, transform;
    rotation.BuildRotationZ(angle);
    // Shape units are twentieths of a pixel. An origin of 10 pixels moves the shape by -200 units,
    // which xscale 2 turns into -20 pixels, so the origin lands on (0, 0) before the rotation and
    // then on (x, y).
    t1.Multiply(Moved(-xo / 0.05f, -yo / 0.05f), Scaled(xscale * 0.05f, yscale * 0.05f));
    t2.Multiply(t1, rotation);
    transform.Multiply(t2, Moved(x, y));
    const CMatrix fillBase = Vector_FillBase();

    // Masks live in a list on the heap: a frame may hold any number of them.
    std::vector<const VectorSubshape*> active;
    // Taking a mask out must cover the same pixels as putting it in, hence the same transform and
    // no anti-aliasing in both passes.
    auto redraw = [&](const VectorSubshape* m) { DrawSubshape(*m, transform, fillBase, A, B, false); };
    for (const VectorSubshape& s : f.subshapes) {
        for (size_t i = 0; i < active.size();) {
            // A mask covers depths up to and including its clipDepth: with clipDepth 5 it still
            // clips depth 5 and is removed before depth 6. After the erase the next mask moves
            // into slot i, so i must not advance.
            if (active[i]->clipDepth < s.depth) {
                Vector_StencilMaskWrite(false);
                redraw(active[i]);
                active.erase(active.begin() + std::ptrdiff_t(i));
                Vector_StencilInside(int32_t(active.size()), saved);
            } else {
                ++i;
            }
        }
        const bool mask = s.clipDepth > 0;
        if (mask) {
            active.push_back(&s);
            Vector_StencilMaskWrite(true);
        }
        if (active.empty())
            RenderStateManager::SetRenderState(kRS_StencilEnable, 0);
        DrawSubshape(s, transform, fillBase, A, B, mask ? false : g_VectorAA);
        // Only after the mask itself is drawn may the test demand the new count, which includes
        // this mask.
        if (mask)
            Vector_StencilInside(int32_t(active.size()), saved);
    }
    // Masks still active after the last placement are decremented out, so their counts do not stay
    // in the stencil buffer for later draws.
    if (!active.empty()) {
        Vector_StencilMaskWrite(false);
        for (const VectorSubshape* m : active)
            redraw(m);
    }
    RenderStateManager::SetSamplerState(0, kSS_AddressU, addressU);
    RenderStateManager::SetSamplerState(0, kSS_AddressV, addressV);
    Vector_RestoreStencil(saved);
}

void CSprite::DrawTiledVector(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                              float alpha)
{
    if (xscale == 0 || yscale == 0)
        return;
    const float tw = std::fabs(xscale) * float(width), th = std::fabs(yscale) * float(height);
    float ox = float(xOrigin) * xscale, oy = float(yOrigin) * yscale;
    // A negative scale mirrors the sprite to the other side of its origin. With width 32, origin
    // 10 and xscale -1, ox is -10 + 32 = 22, the distance from the copy's left edge to its origin.
    if (xscale < 0)
        ox += tw;
    if (yscale < 0)
        oy += th;
    const float L = htile ? areaLeft : 0, T = vtile ? areaTop : 0;
    float dx = x - L - ox, dy = y - T - oy;
    if (tw > 0)
        dx = PositiveFmod(dx, tw);
    if (th > 0)
        dy = PositiveFmod(dy, th);
    // The first copy starts at or before the area's edge. With tw 32 and x - L - ox = 40, the
    // remainder 8 becomes -24, and the next copies follow at 8, 40 and so on.
    if (dx > 0)
        dx -= tw;
    if (dy > 0)
        dy -= th;
    // Counts are bounded: a tile smaller than a pixel over a huge area would never end. A
    // sprite without width or height repeats nothing along that side: one copy.
    auto count = [](bool tile, float area, float size) -> int64_t {
        if (!tile || !(size > 0) || !std::isfinite(size))
            return 1;
        // The extra copy makes up for the first one starting early: an area of 100 with size 32
        // gives 4 + 1 = 5. A NaN area fails both comparisons below and gives 0.
        const float c = std::ceil(area / size) + 1;
        return c >= 1 && c < 65536.0f ? int64_t(c) : c >= 65536.0f ? 65536 : 0;
    };
    const int64_t cols = count(htile, areaWidth, tw), rows = count(vtile, areaHeight, th);
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < cols; ++c)
            DrawVectorFrame(frame, float(xOrigin), float(yOrigin), float(c) * tw + L + ox + dx,
                            float(r) * th + T + oy + dy, xscale, yscale, 0, colour, alpha);
}
