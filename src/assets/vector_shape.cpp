// draw_shape and collision_shape: a script replays a vector animation item by item (one call
// with -1, one per placement in depth order, one with -2) with clip masks kept in a pending
// list between the calls, and tests a point against an item's fill triangles.
#include <cmath>
#include <vector>

#include "assets/sprite.h"
#include "assets/vector_data.h"
#include "assets/vector_draw.h"
#include "render/state/render_state.h"

namespace {

constexpr size_t kMaxPendingMasks = 256;

// A clip mask that is still in force. The whole VectorDraw is kept, so Redraw can later cover the
// same pixels and take the mask out of the stencil again.
struct PendingMask {
    int32_t id, depth, clipDepth;
    VectorDraw draw;
};

// Shared by all sprites and kept between calls. Redraw looks ids up in the sprite making the
// current call, so one sprite's replay has to end with -2 before another's begins.
std::vector<PendingMask> s_pending;
// Set by the -1 call. The -2 call restores it, and Vector_StencilInside takes the normal colour
// and depth write settings from it.
VectorStencil s_saved{};

// The first item wins if an id occurs twice. The pointer goes into the sprite's own item list, so
// it lasts only as long as that vector data.
const VectorItem* ItemById(const CSprite& s, int32_t id)
{
    for (const VectorItem& item : s.vector->items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// scale(sx / 20, sy / 20) x rotation x translation(x, y).
CMatrix Placement(float x, float y, float xscale, float yscale, float angle)
{
    // With xscale 2 and no rotation, m[0] is 0.1, so a shape point at 200 lands 20 units right of
    // x. The move comes last so that x and y are neither scaled nor rotated.
    CMatrix scale{}, rotation, turned, out;
    scale.m[0] = xscale * 0.05f;
    scale.m[5] = yscale * 0.05f;
    scale.m[10] = scale.m[15] = 1;
    rotation.BuildRotationZ(angle);
    turned.Multiply(scale, rotation);
    CMatrix move{};
    move.m[0] = move.m[5] = move.m[10] = move.m[15] = 1;
    move.m[12] = x;
    move.m[13] = y;
    out.Multiply(turned, move);
    return out;
}

// Draws a pending mask again, without anti-aliasing.
void Redraw(const CSprite& s, const PendingMask& m)
{
    // The caller chooses the stencil operation first. An id that is no longer found draws nothing.
    if (const VectorItem* item = ItemById(s, m.id)) {
        VectorDraw d = m.draw;
        d.antiAlias = false;
        Vector_DrawShape(s, *item, d);
    }
}

// Solves p = a + u(c - a) + v(b - a); either winding works. With a (0,0), b (10,0), c (0,10), the
// point (2,3) gives u 0.3 and v 0.2, so it is inside. (5,5) gives a sum of 1 and is outside: the
// edge from b to c does not count.
bool InTriangle(VectorPoint p, VectorPoint a, VectorPoint b, VectorPoint c)
{
    const double v0x = double(c.x) - a.x, v0y = double(c.y) - a.y;
    const double v1x = double(b.x) - a.x, v1y = double(b.y) - a.y;
    const double v2x = double(p.x) - a.x, v2y = double(p.y) - a.y;
    const double d00 = v0x * v0x + v0y * v0y, d01 = v0x * v1x + v0y * v1y, d02 = v0x * v2x + v0y * v2y;
    const double d11 = v1x * v1x + v1y * v1y, d12 = v1x * v2x + v1y * v2y;
    const double den = d00 * d11 - d01 * d01;
    // A triangle without area contains nothing, and this avoids dividing by zero.
    if (den == 0)
        return false;
    const double u = (d11 * d02 - d01 * d12) / den, v = (d00 * d12 - d01 * d02) / den;
    return u >= 0 && v >= 0 && u + v < 1;
}

}  // namespace

void CSprite::DrawShape(int32_t id, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour, uint32_t colour2, float alpha)
{
    if (vector == nullptr)
        return;
    if (id == -1) {
        s_saved = Vector_SaveStencil();
        return;
    }
    if (id == -2) {
        if (!s_pending.empty()) {
            // Masks still pending are counted back out of the stencil before the saved states
            // return, since the redraws need the decrement operation.
            Vector_StencilMaskWrite(false);
            for (const PendingMask& m : s_pending)
                Redraw(*this, m);
            s_pending.clear();
        }
        Vector_RestoreStencil(s_saved);
        return;
    }
    // Textured fills change both address modes, so each way out below this point puts them back.
    const uint32_t addressU = RenderStateManager::GetSamplerState(0, kSS_AddressU);
    const uint32_t addressV = RenderStateManager::GetSamplerState(0, kSS_AddressV);
    const float scaled = alpha * 255.0f;
    // Alpha 0.5 gives 127.5 and so 127; 2 gives 255; a negative value or NaN gives 0.
    const int32_t al = scaled > 255.0f ? 255 : scaled < 0 || !(scaled == scaled) ? 0 : int32_t(scaled);
    const int32_t r = int32_t(colour & 0xFF), g = int32_t((colour >> 8) & 0xFF), b = int32_t((colour >> 16) & 0xFF);
    const int32_t r2 = int32_t(colour2 & 0xFF), g2 = int32_t((colour2 >> 8) & 0xFF),
                  b2 = int32_t((colour2 >> 16) & 0xFF);
    VectorDraw d;
    // A colours the shape itself and B the outer rim of the fringe: same colour, zero alpha, so
    // the edge fades out.
    const int32_t A[4] = {r, g, b, al}, B[4] = {r, g, b, 0}, M[4] = {255, 255, 255, 255};
    const int32_t add[4] = {r2, g2, b2, al}, fringeAdd[4] = {r2, g2, b2, 0};
    for (int c = 0; c < 4; ++c) {
        d.a[c] = A[c];
        d.b[c] = B[c];
        d.multiply[c] = M[c];
        d.add[c] = add[c];
        d.fringeAdd[c] = fringeAdd[c];
    }
    d.placement = Placement(x, y, xscale, yscale, angle);
    d.fillBase = Vector_FillBase();
    Vector_FillTexture(*this, &d);

    // A mask holds up to and including its clipDepth. With masks ending at 3 and 8, an item at
    // depth 4 removes the first, and the stencil reference drops from 2 to 1. The index stays put
    // after an erase because the next mask moves into that slot.
    for (size_t i = 0; i < s_pending.size();) {
        if (s_pending[i].clipDepth < depth) {
            Vector_StencilMaskWrite(false);
            Redraw(*this, s_pending[i]);
            s_pending.erase(s_pending.begin() + std::ptrdiff_t(i));
            Vector_StencilInside(int32_t(s_pending.size()), s_saved);
        } else {
            ++i;
        }
    }
    const bool mask = clipDepth >= 1;
    if (mask) {
        // A mask past the list's room is neither kept nor drawn.
        if (s_pending.size() >= kMaxPendingMasks) {
            RenderStateManager::SetSamplerState(0, kSS_AddressU, addressU);
            RenderStateManager::SetSamplerState(0, kSS_AddressV, addressV);
            return;
        }
        // Copied before antiAlias is settled, which is harmless because Redraw turns it off in its
        // own copy.
        s_pending.push_back({id, depth, clipDepth, d});
        Vector_StencilMaskWrite(true);
    }
    if (!s_pending.empty()) {
        // Masks get no fringe, so the first draw and the later Redraw touch the same pixels and
        // the counts cancel out.
        d.antiAlias = !mask && g_VectorAA;
    } else {
        // Colour and depth writes are already back, because Vector_StencilInside ran when the last
        // mask was removed.
        RenderStateManager::SetRenderState(kRS_StencilEnable, 0);
        d.antiAlias = g_VectorAA;
    }
    d.fringeScale = d.antiAlias ? Vector_FringeScale(d.placement) : 1.0f;
    if (const VectorItem* item = ItemById(*this, id))
        Vector_DrawShape(*this, *item, d);
    // The new mask is now part of the count, so later items must lie inside it as well as inside
    // the masks before it.
    if (mask)
        Vector_StencilInside(int32_t(s_pending.size()), s_saved);
    RenderStateManager::SetSamplerState(0, kSS_AddressU, addressU);
    RenderStateManager::SetSamplerState(0, kSS_AddressV, addressV);
}

// The angle comes before the scales here, unlike in DrawShape. Only fills are tested; outlines and
// fringes do not count as hits.
bool CSprite::CollisionShape(int32_t id, float x, float y, float angle, float xscale, float yscale, float px, float py)
{
    if (vector == nullptr)
        return false;
    const VectorItem* item = ItemById(*this, id);
    if (item == nullptr || item->kind != kVectorShape)
        return false;
    const CMatrix m = Placement(x, y, xscale, yscale, angle);
    const float a = m.m[0], b = m.m[1], c = m.m[4], dd = m.m[5], e = m.m[12], f = m.m[13];
    std::vector<VectorPoint> xf;
    const VectorPoint p{px, py};
    for (const VectorStyleGroup& g : item->groups)
        for (const VectorPart& part : g.parts) {
            if (part.fillIndex < 0 || part.fillTriangles.empty())
                continue;
            // Indices are 16-bit, so vertices past 65536 could not be reached anyway.
            const size_t n = std::min(part.fillVertices.size(), size_t(65536));
            xf.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const VectorPoint v = part.fillVertices[i];
                xf[i] = {a * v.x + c * v.y + e, b * v.x + dd * v.y + f};
            }
            for (size_t t = 0; t + 2 < part.fillTriangles.size(); t += 3) {
                const uint16_t i0 = part.fillTriangles[t], i1 = part.fillTriangles[t + 1],
                               i2 = part.fillTriangles[t + 2];
                if (i0 >= n || i1 >= n || i2 >= n)
                    continue;
                if (InTriangle(p, xf[i0], xf[i1], xf[i2]))
                    return true;
            }
        }
    return false;
}

