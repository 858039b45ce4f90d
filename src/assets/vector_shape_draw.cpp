// The core of vector drawing: a shape's parts transformed once into scratch buffers, coloured
// through the colour transform, and sent to the vertex batch as fill and outline triangles,
// with one fading quad per fringe edge while anti-aliasing is on; solid colours, gradient
// textures and bitmap fills; and the clip-mask stencil settings.
#include "assets/vector_draw.h"

#include <algorithm>
#include <cmath>

#include "assets/sprite.h"
#include "assets/vector_data.h"
#include "core/system/console.h"
#include "render/backend/backend_states.h"
#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/shaders/shader_manager.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

bool g_VectorAA = false;
float g_VectorAALevel = 1.0f;

namespace {

// One slot for each value a 16-bit index can take.
constexpr size_t kScratch = 65536;
// Overwritten by every part drawn, so a part must be sent to the batch before the next one is
// transformed, and two threads cannot draw shapes at once.
VectorPoint s_fill[kScratch], s_line[kScratch], s_fillOuter[kScratch], s_lineOuter[kScratch];

// The order matters: Vector_StencilInside reads saved values 4 and 5 as the colour write and depth
// write settings.
constexpr int kStencilStates[6] = {kRS_StencilRef, kRS_StencilEnable, kRS_StencilFunc,
                                   kRS_StencilPass, kRS_ColourWrite, kRS_ZWrite};
// These match Direct3D's own numbering. Operations 7 and 8 wrap around instead of stopping at the
// limits, so a decrement exactly undoes an increment.
constexpr uint32_t kCmpAlways = 8, kCmpEqual = 3, kOpKeep = 1, kOpIncrement = 7, kOpDecrement = 8;

int32_t Clamp255(int64_t v) { return int32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

uint32_t Pack(const int32_t c[4])
{
    // Each channel must already be within 0 to 255, or its bits would spill into the next one;
    // both callers clamp first.
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

// A solid colour word through the base colour, multiply and add (per channel, 64-bit).
uint32_t SolidColour(uint32_t k, const int32_t base[4], const int32_t mul[4], const int32_t add[4])
{
    int32_t out[4];
    for (int c = 0; c < 4; ++c) {
        const int64_t kc = (k >> (8 * c)) & 0xFF;
        // With a channel of 200, base 128, multiply 255 and add 10: 25600 >> 8 is 100, 25500 >> 8
        // is 99, and the result is 109. Shifting by 8 divides by 256, so even full white with base
        // and multiply at 255 comes to 253 before the add.
        out[c] = Clamp255((((kc * base[c]) >> 8) * mul[c] >> 8) + add[c]);
    }
    return Pack(out);
}

// Gradient and bitmap fills take their colour from the colour transform alone.
uint32_t TransformColour(const int32_t base[4], const int32_t mul[4], const int32_t add[4])
{
    // Base 128, multiply 255 and add 10 give 127 + 10 = 137.
    int32_t out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = Clamp255(int64_t(mul[c]) * base[c] / 256 + add[c]);
    return Pack(out);
}

// The flat part of a matrix in row-vector form. Map moves a point; Linear leaves out the
// translation, as directions and offsets need.
struct Affine {
    float a, b, c, d, e, f;
    VectorPoint Map(VectorPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    VectorPoint Linear(float x, float y) const { return {a * x + c * y, b * x + d * y}; }
};

Affine FromMatrix(const CMatrix& m) { return {m.m[0], m.m[1], m.m[4], m.m[5], m.m[12], m.m[13]}; }

// The caller keeps n within both the input and the scratch buffer.
void Transform(const Affine& t, const std::vector<VectorPoint>& in, size_t n, VectorPoint* out)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = t.Map(in[i]);
}

// Builds on points that Transform has already placed, so Transform must run first for the same
// part. Offsets are turned and scaled with the shape, and g evens out that scaling so the fringe
// keeps its width on screen.
void Outer(const Affine& t, const VectorPoint* inner, const std::vector<VectorPoint>& offsets, size_t n, float g,
           VectorPoint* out)
{
    for (size_t i = 0; i < n; ++i) {
        const VectorPoint o = t.Linear(offsets[i].x * g, offsets[i].y * g);
        out[i] = {inner[i].x + o.x, inner[i].y + o.y};
    }
}

// Where the vertices go and how they are coloured and textured.
struct Target {
    PlatformTexture* texture;   // null: untextured
    bool uvMatrix;              // per-vertex coordinates through `uv`, else all at (u, v)
    Affine uv;
    // The single texture point used when uvMatrix is false, as for solid colours.
    float u, v;
    // Colours for vertices on the shape's edge or inside it, and for the fringe's outer rim.
    uint32_t inner, outer;
};

// p is the drawn position, while shape is the same point before placement, because fill matrices
// work in shape units. The vertex layout depends on the same null texture test as in Alloc, and
// the two must stay in step.
void Put(void* at, int i, const Target& t, VectorPoint p, VectorPoint shape, uint32_t colour)
{
    const float z = g_D3D.depth2D;
    if (t.texture == nullptr) {
        static_cast<ColourVertex*>(at)[i] = {p.x, p.y, z, colour};
        return;
    }
    float u = t.u, v = t.v;
    if (t.uvMatrix) {
        const VectorPoint q = t.uv.Map(shape);
        u = q.x, v = q.y;
    }
    static_cast<TexturedVertex*>(at)[i] = {u, v, colour, p.x, p.y, z};
}

void* Alloc(const Target& t, int n)
{
    if (t.texture == nullptr)
        return Graphics_AllocVerts(kPrimTriangleList, GR_WhiteTexture(), kFormatColour, n);
    return Graphics_AllocVerts(kPrimTriangleList, t.texture, kFormatTextured, n);
}

// Triangles through the transformed vertices, in runs the batch takes.
void Triangles(const Target& t, const std::vector<uint16_t>& tri, const VectorPoint* xf,
               const std::vector<VectorPoint>& shape)
{
    const size_t count = tri.size() / 3;
    // At least one triangle per run, or the loop would never advance. With room for 1000 vertices
    // a run is 333 triangles, so 800 go out as 333, 333 and 134.
    const size_t run = size_t(std::max(1, Graphics_GetMaxVertices() / 3));
    for (size_t at = 0; at < count; at += run) {
        const int n = int(std::min(run, count - at));
        void* v = Alloc(t, n * 3);
        // When the batch has no room, the remaining triangles are dropped.
        if (v == nullptr)
            return;
        for (int i = 0; i < n * 3; ++i) {
            const uint16_t k = tri[(at * 3) + size_t(i)];
            Put(v, i, t, xf[k], shape[k], t.inner);
        }
    }
}

// One quad per fringe edge: inner p, inner q, outer p, outer p, inner q, outer q.
void Fringe(const Target& t, const std::vector<uint16_t>& edges, const VectorPoint* inner, const VectorPoint* outer,
            const std::vector<VectorPoint>& shape, const std::vector<VectorPoint>& offsets, float g)
{
    const size_t count = edges.size() / 2;
    // Six vertices make one quad, so 1000 vertices hold 166 edges.
    const size_t run = size_t(std::max(1, Graphics_GetMaxVertices() / 6));
    for (size_t at = 0; at < count; at += run) {
        const int n = int(std::min(run, count - at));
        void* v = Alloc(t, n * 6);
        if (v == nullptr)
            return;
        for (int e = 0; e < n; ++e) {
            const uint16_t p = edges[(at + size_t(e)) * 2], q = edges[(at + size_t(e)) * 2 + 1];
            const VectorPoint sp = shape[p], sq = shape[q];
            // The outer points are also worked out in shape units, so a gradient or bitmap runs on
            // smoothly into the fringe.
            const VectorPoint op = {sp.x + offsets[p].x * g, sp.y + offsets[p].y * g};
            const VectorPoint oq = {sq.x + offsets[q].x * g, sq.y + offsets[q].y * g};
            Put(v, e * 6 + 0, t, inner[p], sp, t.inner);
            Put(v, e * 6 + 1, t, inner[q], sq, t.inner);
            Put(v, e * 6 + 2, t, outer[p], op, t.outer);
            Put(v, e * 6 + 3, t, outer[p], op, t.outer);
            Put(v, e * 6 + 4, t, inner[q], sq, t.inner);
            Put(v, e * 6 + 5, t, outer[q], oq, t.outer);
        }
    }
}

// Applies a first and then b.
Affine Compose(const CMatrix& a, const CMatrix& b)
{
    CMatrix m;
    m.Multiply(a, b);
    return FromMatrix(m);
}

CMatrix Scale(float x, float y)
{
    CMatrix m{};
    m.m[0] = x, m.m[5] = y, m.m[10] = m.m[15] = 1;
    return m;
}

CMatrix Translate(float x, float y)
{
    CMatrix m = Scale(1, 1);
    m.m[12] = x, m.m[13] = y;
    return m;
}

// Nothing in this file restores these modes; CSprite::DrawShape does so after the item is drawn.
void Address(uint32_t mode)
{
    RenderStateManager::SetSamplerState(0, kSS_AddressU, mode);
    RenderStateManager::SetSamplerState(0, kSS_AddressV, mode);
}

// Null stands for an index out of range, a sprite without entries and an empty slot alike.
const TexturePageEntry* Entry(const CSprite& s, int32_t index)
{
    if (index < 0 || index >= s.entryCount || s.entries == nullptr)
        return nullptr;
    return s.entries[index];
}

// After Skipped the part's outline is still drawn; EndGroup drops that outline and the rest of the
// group's parts.
enum class FillResult { Drawn, Skipped, EndGroup };

// A gradient or bitmap fill's target; Skipped when the fill has nothing to draw with,
// EndGroup when its frame entry's texture is gone.
FillResult TexturedFill(const CSprite& s, const VectorFill& fill, const VectorDraw& d, Target* t)
{
    t->uvMatrix = true;
    if (fill.kind == kFillGradient) {
        // Here the gradient has a texture of its own, so fillBase alone brings it to 0..1
        // coordinates.
        if (fill.entryIndex == -1) {
            if (fill.texture < 0 || fill.platform == nullptr)
                return FillResult::Skipped;
            t->texture = fill.platform;
            t->uv = Compose(fill.matrix, d.fillBase);
        } else {
            const TexturePageEntry* e = Entry(s, fill.entryIndex);
            const CTexture* tex = e ? GR_Texture_Get(e->Texture()) : nullptr;
            if (tex == nullptr)
                return FillResult::EndGroup;
            CMatrix gb, sc;
            gb.Multiply(fill.matrix, d.fillBase);
            // Narrows 0..1 to the entry's area on its page. For an entry at x 64, 257 wide, on a
            // 1024-wide texture, 0 maps to 64/1024 and 1 to 320/1024. The one taken off the size
            // keeps the far end on the last texel.
            sc.Multiply(gb, Scale(float(e->Get(kTPE_Width) - 1) * tex->inverseWidth,
                                  float(e->Get(kTPE_Height) - 1) * tex->inverseHeight));
            t->uv = Compose(sc, Translate(float(e->Get(kTPE_X)) * tex->inverseWidth,
                                          float(e->Get(kTPE_Y)) * tex->inverseHeight));
            t->texture = tex->texture;
        }
        Address(1);
        return FillResult::Drawn;
    }
    // The bitmap is found by its place in the item list, not by its id.
    if (fill.itemPosition < 0 || size_t(fill.itemPosition) >= s.vector->items.size())
        return FillResult::Skipped;
    const VectorItem& bitmap = s.vector->items[size_t(fill.itemPosition)];
    if (bitmap.kind != kVectorBitmap)
        return FillResult::Skipped;
    if (bitmap.entryIndex >= 0) {
        const TexturePageEntry* e = Entry(s, bitmap.entryIndex);
        const CTexture* tex = e ? GR_Texture_Get(e->Texture()) : nullptr;
        if (tex == nullptr)
            return FillResult::EndGroup;
        const float sw = float(e->Get(kTPE_Width)), sh = float(e->Get(kTPE_Height));
        const float bw = float(e->Get(kTPE_FrameWidth)), bh = float(e->Get(kTPE_FrameHeight));
        // These sizes are divisors below.
        if (sw <= 0 || sh <= 0 || bw <= 0 || bh <= 0)
            return FillResult::Skipped;
        // The fill matrix gives pixels of the full frame, while the page may hold a smaller copy.
        // With a frame width of 200 stored as 100 at x 50, pixel 40 becomes 40 + 100 = 140, then
        // 140 * 0.5 = 70, which is 50 + 20 on the page.
        CMatrix mt;
        mt.Multiply(fill.matrix, Translate(float(e->Get(kTPE_X)) * bw / sw, float(e->Get(kTPE_Y)) * bh / sh));
        t->uv = Compose(mt, Scale(sw / bw * tex->inverseWidth, sh / bh * tex->inverseHeight));
        t->texture = tex->texture;
    } else {
        // A bitmap with its own texture needs no page offset. If that texture is missing only the
        // fill is skipped, whereas a missing page texture ends the group.
        const CTexture* tex = bitmap.texture >= 0 ? GR_Texture_Get(bitmap.texture) : nullptr;
        if (tex == nullptr)
            return FillResult::Skipped;
        t->uv = Compose(fill.matrix, Scale(tex->inverseWidth, tex->inverseHeight));
        t->texture = tex->texture;
    }
    Address((fill.bitmapFillKind & 1) ? 1 : 0);
    return FillResult::Drawn;
}

// With a shader active, solid colours go out as textured vertices that all sample one point.
// Otherwise the texture stays null and plain coloured vertices are used.
Target SolidTarget(const VectorDraw& d, uint32_t colour)
{
    Target t{};
    t.texture = d.textured && d.fillTexture ? d.fillTexture : nullptr;
    t.u = d.u, t.v = d.v;
    t.inner = SolidColour(colour, d.a, d.multiply, d.add);
    t.outer = SolidColour(colour, d.b, d.multiply, d.fringeAdd);
    return t;
}

}  // namespace

// Returns the number of fill and outline triangles, without the fringe quads; an item that is not
// a shape gives 0. Parts are drawn in stored order, each outline over its own fill.
int Vector_DrawShape(const CSprite& s, const VectorItem& item, const VectorDraw& d)
{
    if (item.kind != kVectorShape || item.groups.empty() || s.vector == nullptr)
        return 0;
    const Affine P = FromMatrix(d.placement);
    const float g = d.fringeScale;
    int drawn = 0;
    for (const VectorStyleGroup& group : item.groups) {
        bool endGroup = false;
        for (const VectorPart& part : group.parts) {
            if (part.fillIndex >= 0 && !part.fillTriangles.empty()) {
                const size_t k = part.fillVertices.size();
                // Too many vertices for the scratch buffer drops the whole part, outline included.
                if (k > kScratch) {
                    DebugConsole->Output("SWF subshape has too many verts!!\n");
                    continue;
                }
                Transform(P, part.fillVertices, k, s_fill);
                // A part without offsets keeps hard edges even when anti-aliasing is on.
                const bool fringe = d.antiAlias && !part.fillOffsets.empty();
                if (fringe) {
                    if (part.fillOffsets.size() > kScratch) {
                        DebugConsole->Output("SWF subshape has too many aa verts!!\n");
                        continue;
                    }
                    Outer(P, s_fill, part.fillOffsets, part.fillOffsets.size(), g, s_fillOuter);
                }
                // fillIndex is used as it is, so the data must keep it below the number of fills
                // in the group.
                const VectorFill& fill = group.fills[size_t(part.fillIndex)];
                Target t{};
                // Stays Skipped for a fill kind not handled below.
                FillResult r = FillResult::Skipped;
                if (fill.kind == kFillSolid) {
                    t = SolidTarget(d, fill.colour);
                    r = FillResult::Drawn;
                } else if (fill.kind == kFillGradient || fill.kind == kFillBitmap) {
                    // The colours are set first; TexturedFill then adds the texture and its
                    // coordinate matrix.
                    t.inner = TransformColour(d.a, d.multiply, d.add);
                    t.outer = TransformColour(d.b, d.multiply, d.fringeAdd);
                    r = TexturedFill(s, fill, d, &t);
                }
                if (r == FillResult::EndGroup) {
                    endGroup = true;
                    break;
                }
                if (r == FillResult::Drawn) {
                    // The fringe goes down first, so the solid interior is drawn over its inner
                    // edge.
                    if (fringe)
                        Fringe(t, part.fillFringe, s_fill, s_fillOuter, part.fillVertices, part.fillOffsets, g);
                    Triangles(t, part.fillTriangles, s_fill, part.fillVertices);
                    drawn += int(part.fillTriangles.size() / 3);
                }
            }
            // Independent of the fill, so an outline is still drawn when the fill was skipped or
            // the part has none.
            if (part.lineIndex >= 0 && !part.lineTriangles.empty()) {
                const size_t n = std::min(part.lineVertices.size(), kScratch);
                Transform(P, part.lineVertices, n, s_line);
                const bool fringe = d.antiAlias && !part.lineOffsets.empty();
                if (fringe)
                    Outer(P, s_line, part.lineOffsets, std::min(part.lineOffsets.size(), kScratch), g, s_lineOuter);
                const Target t = SolidTarget(d, group.lineColours[size_t(part.lineIndex)]);
                if (fringe)
                    Fringe(t, part.lineFringe, s_line, s_lineOuter, part.lineVertices, part.lineOffsets, g);
                Triangles(t, part.lineTriangles, s_line, part.lineVertices);
                drawn += int(part.lineTriangles.size() / 3);
            }
        }
        (void)endGroup;   // a missing entry texture ends the group's parts, not the item
    }
    return drawn;
}

// Measures how many pixels one shape unit covers and returns the inverse, times the anti-aliasing
// level. An unscaled placement makes a unit 0.05 wide; with a projection of 2/1000 per unit and a
// 1000-pixel viewport that is 0.05 pixels, so the scale is 20 and an offset of length 1 spans one
// pixel.
float Vector_FringeScale(const CMatrix& placement)
{
    CMatrix world, view, projection, a, b, q;
    Graphics_GetMatrix(kMatrixWorld, world);
    Graphics_GetMatrix(kMatrixView, view);
    Graphics_GetMatrix(kMatrixProjection, projection);
    a.Multiply(placement, world);
    b.Multiply(a, view);
    q.Multiply(b, projection);
    const float z = g_D3D.depth2D;
    const float vw = float(g_GraphicsFrame.viewport[2]), vh = float(g_GraphicsFrame.viewport[3]);
    auto project = [&](float x, float y) {
        const float* m = q.m;
        const float px = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float py = x * m[1] + y * m[5] + z * m[9] + m[13];
        float w = x * m[3] + y * m[7] + z * m[11] + m[15];
        // Avoids dividing by zero for a point on the camera plane.
        if (w == 0)
            w = 1;
        return VectorPoint{px / w * vw, py / w * vh};
    };
    // Measuring both unit axes from the projected origin cancels out the translation.
    const VectorPoint o = project(0, 0), x1 = project(1, 0), y1 = project(0, 1);
    auto length = [](VectorPoint p, VectorPoint q0) {
        const float sq = (p.x - q0.x) * (p.x - q0.x) + (p.y - q0.y) * (p.y - q0.y);
        // The comparison also turns NaN into 0.
        return sq > 0 ? std::sqrt(sq) : 0.0f;
    };
    // Projected coordinates span 2 across the viewport, hence the half. The longer axis sets the
    // scale, so a stretched shape does not get too wide a fringe along it. A length of 0 falls
    // back to 1.
    const float h = std::fmax(length(x1, o), length(y1, o)) * 0.5f;
    return (h > 0 ? 1.0f / h : 1.0f) * g_VectorAALevel;
}

void Vector_FillTexture(const CSprite& s, VectorDraw* d)
{
    // Cleared first, so each early return leaves solid fills untextured.
    d->fillTexture = nullptr;
    d->u = d->v = 0;
    d->textured = false;
    const TexturePageEntry* e = Entry(s, 0);
    if (e == nullptr || !GR_Texture_Exists(e->Texture()))
        return;
    const CTexture* tex = GR_Texture_Get(e->Texture());
    d->fillTexture = tex->texture;
    d->u = float(e->Get(kTPE_X)) * tex->inverseWidth;
    d->v = float(e->Get(kTPE_Y)) * tex->inverseHeight;
    // A negative id means no shader is set, and then SolidTarget ignores the texture.
    d->textured = Shader_CurrentId() >= 0;
}

CMatrix Vector_FillBase()
{
    CMatrix m{};
    // This is 1/32768, so together with the 0.5 offset -16384 maps to 0 and 16384 to 1.
    m.m[0] = m.m[5] = 0.000030517578125f;
    m.m[10] = m.m[15] = 1;
    m.m[12] = m.m[13] = 0.5f;
    return m;
}

VectorStencil Vector_SaveStencil()
{
    VectorStencil s;
    for (int i = 0; i < 6; ++i)
        s.values[i] = RenderStateManager::GetRenderState(kStencilStates[i]);
    return s;
}

// Writes the values back in the order they were saved, including the enable flag that the mask
// functions change.
void Vector_RestoreStencil(const VectorStencil& s)
{
    for (int i = 0; i < 6; ++i)
        RenderStateManager::SetRenderState(kStencilStates[i], s.values[i]);
}

// Each pixel drawn moves its stencil count up or down by one, with colour and depth left alone.
// The reference value needs no change because the comparison always passes.
void Vector_StencilMaskWrite(bool increment)
{
    RenderStateManager::SetRenderState(kRS_StencilEnable, 1);
    RenderStateManager::SetRenderState(kRS_StencilFunc, kCmpAlways);
    RenderStateManager::SetRenderState(kRS_StencilPass, increment ? kOpIncrement : kOpDecrement);
    RenderStateManager::SetRenderState(kRS_ColourWrite, 0);
    RenderStateManager::SetRenderState(kRS_ZWrite, 0);
}

// A pixel's count is the number of pending masks covering it, so only pixels inside all active
// masks equal the reference. The stencil test is not switched on here: Vector_StencilMaskWrite
// must have run before.
void Vector_StencilInside(int32_t active, const VectorStencil& saved)
{
    RenderStateManager::SetRenderState(kRS_StencilRef, uint32_t(active));
    RenderStateManager::SetRenderState(kRS_StencilFunc, kCmpEqual);
    RenderStateManager::SetRenderState(kRS_StencilPass, kOpKeep);
    RenderStateManager::SetRenderState(kRS_ColourWrite, saved.values[4]);
    RenderStateManager::SetRenderState(kRS_ZWrite, saved.values[5]);
}
