// Submitting a posed skeleton to the vertex batch: for each slot in draw order whose bone is
// active, its region (two triangles) or mesh (its triangles) with the page texture of its
// region, the colour of skeleton, slot and draw colour, and the blend state of the slot's
// mode; clipping attachments cut what follows them up to their end slot. A page whose texture
// slot was freed and handed to another texture draws nothing. The game's blend state is put
// back afterwards. Working space is kept between draws, so a frame allocates nothing.
#include <algorithm>
#include <vector>

#include "assets/skeleton/clipping.h"
#include "assets/skeleton_sprite.h"
#include "render/threed/d3d_state.h"
#include "render/state/render_state.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

namespace {

std::vector<float> s_world;     // a vertex attachment's world positions
std::vector<float> s_clipped;   // clipped triangles: x, y, u, v per corner
SkClipper s_clipper;

// Corners upper left, upper right, bottom right, then bottom right, bottom left, upper left.
const uint16_t kQuad[6] = {1, 2, 3, 3, 0, 1};

PlatformTexture* PageOf(const SkAtlasRegion* r)
{
    const SkAtlasPage* page = r ? r->page : nullptr;
    PlatformTexture* t = page && page->texture >= 0 ? GR_Texture_GetPlatformTexture(page->texture) : nullptr;
    return t && (page->serial == 0 || t->serial == page->serial) ? t : nullptr;
}

uint8_t Byte(float v) { return uint8_t(int32_t(v) & 0xFF); }

// The blend states a skeleton may change, as the game had them.
constexpr int kBlendStates[4] = {kRS_SrcBlend, kRS_DestBlend, kRS_SrcBlendAlpha, kRS_DestBlendAlpha};

struct Blending {
    uint32_t saved[4];
    SkBlend current = kSkBlendNormal;
    bool changed = false;

    // Normal slots draw with the game's blend; the others with their own factors (codes of the
    // render-state cache: 2 one, 4 inverse source colour, 5 source alpha, 6 inverse source
    // alpha, 9 destination colour). Pages hold straight alpha and the fixed factors cannot
    // premultiply, so multiply and screen are exact for opaque texels and near at their edges.
    void Use(SkBlend mode)
    {
        if (mode == current)
            return;
        if (!changed)
            for (int i = 0; i < 4; ++i)
                saved[i] = RenderStateManager::GetRenderState(kBlendStates[i]);
        changed = true;
        current = mode;
        static const uint32_t kFactors[4][2] = {{0, 0}, {5, 2}, {9, 6}, {5, 4}};
        for (int i = 0; i < 4; ++i)
            RenderStateManager::SetRenderState(kBlendStates[i], mode == kSkBlendNormal ? saved[i] : kFactors[mode][i % 2]);
    }
    void Restore() { Use(kSkBlendNormal); }
};

// `count` vertices to the batch in runs of whole triangles it takes; vertex(i) gives the i-th.
template <class Vertex>
void Write(PlatformTexture* tex, size_t count, Vertex&& vertex)
{
    const size_t run = size_t(std::max(3, Graphics_GetMaxVertices() / 3 * 3));
    for (size_t at = 0; at < count; at += run) {
        const size_t n = std::min(run, count - at);
        auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, tex, kFormatTextured, int(n)));
        if (v == nullptr)
            return;
        for (size_t i = 0; i < n; ++i)
            v[i] = vertex(at + i);
    }
}

// Triangles given by indices into world positions and page coordinates; cut by the clipper
// when it is on.
void Emit(PlatformTexture* tex, const float* world, const float* uvs, const uint16_t* indices, size_t count,
          uint32_t colour, float z, bool clipping)
{
    if (!clipping) {
        Write(tex, count, [&](size_t i) {
            const size_t k = indices[i];
            return TexturedVertex{uvs[k * 2], uvs[k * 2 + 1], colour, world[k * 2], world[k * 2 + 1], z};
        });
        return;
    }
    s_clipped.clear();
    for (size_t i = 0; i + 2 < count; i += 3) {
        float triangle[12];
        for (int k = 0; k < 3; ++k) {
            const size_t j = indices[i + size_t(k)];
            triangle[k * 4] = world[j * 2], triangle[k * 4 + 1] = world[j * 2 + 1];
            triangle[k * 4 + 2] = uvs[j * 2], triangle[k * 4 + 3] = uvs[j * 2 + 1];
        }
        SkClipper_Triangle(&s_clipper, triangle, &s_clipped);
    }
    const float* corners = s_clipped.data();
    Write(tex, s_clipped.size() / 4, [&](size_t i) {
        const float* c = &corners[i * 4];
        return TexturedVertex{c[2], c[3], colour, c[0], c[1], z};
    });
}

}  // namespace

void Skeleton_DrawSkeleton(SkSkeleton* s, uint32_t colour, float alpha)
{
    if (s == nullptr)
        return;
    const float z = g_D3D.depth2D;
    const float cr = float(colour & 0xFF) / 255.0f, cg = float((colour >> 8) & 0xFF) / 255.0f,
                cb = float((colour >> 16) & 0xFF) / 255.0f;
    Blending blending;
    bool clipping = false;
    const SkSlot* clipEnd = nullptr;
    for (const SkSlot* slot : s->drawOrder) {
        const SkAttachment* a = slot->attachment;
        if (a != nullptr && slot->bone->active) {
            if (a->kind == kSkClipping && !clipping) {
                // Clipping runs to its end slot, or to the end of the draw order.
                s_world.resize(size_t(a->worldLength));
                SkVertices_World(*a, *slot, *s, s_world.data());
                SkClipper_Begin(&s_clipper, s_world.data(), s_world.size() / 2);
                clipping = true;
                clipEnd = a->endSlot >= 0 ? &s->slots[size_t(a->endSlot)] : nullptr;
                if (clipEnd == slot)
                    clipEnd = nullptr;
                continue;
            }
            PlatformTexture* tex = (a->kind == kSkRegion || a->kind == kSkMesh) ? PageOf(a->region) : nullptr;
            if (tex != nullptr) {
                const uint32_t c = uint32_t(Byte(s->r * slot->r * cr * 255.0f)) |
                                   uint32_t(Byte(s->g * slot->g * cg * 255.0f)) << 8 |
                                   uint32_t(Byte(s->b * slot->b * cb * 255.0f)) << 16 |
                                   uint32_t(Byte(s->a * slot->a * alpha * 255.0f)) << 24;
                blending.Use(slot->data->blend);
                if (a->kind == kSkRegion) {
                    float w[8];
                    SkRegion_WorldVertices(*a, *slot->bone, w);
                    if (clipping) {
                        Emit(tex, w, a->uvs, kQuad, 6, c, z, true);
                    } else if (auto* v = static_cast<TexturedVertex*>(
                                   Graphics_AllocVerts(kPrimTriangleList, tex, kFormatTextured, 6))) {
                        for (int i = 0; i < 6; ++i) {
                            const int k = kQuad[i];
                            v[i] = {a->uvs[k * 2], a->uvs[k * 2 + 1], c, w[k * 2], w[k * 2 + 1], z};
                        }
                    }
                } else {
                    s_world.resize(size_t(a->worldLength));
                    SkVertices_World(*a, *slot, *s, s_world.data());
                    Emit(tex, s_world.data(), a->meshUVs.data(), a->triangles.data(), a->triangles.size(), c, z,
                         clipping);
                }
            }
        }
        if (clipping && slot == clipEnd)
            clipping = false;
    }
    blending.Restore();
}
