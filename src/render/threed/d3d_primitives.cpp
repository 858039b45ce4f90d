// The 3D primitive list: one fixed list of model vertices, its texture and the recorder.
#include "render/threed/d3d_primitives.h"

#include "render/draw/primitive_list.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

#include <cstring>

namespace {

struct D3DList {
    int kind;
    int count;
    int limit;
    int texture;                      // slot, -1 for none
    const TexturePageEntry* entry;    // set when the texture named a page entry
    float pageWidth, pageHeight;
    D3DRecordFn record;
    void* recordTarget;
    ModelVertex vertices[kD3DListCapacity];
};
D3DList s_list{};

int LimitFor(int kind)
{
    if (kind == kPrimTriangleList) return 999;   // a whole number of triangles
    return kind >= kPrimPointList && kind <= kPrimTriangleFan ? kD3DListCapacity : 0;
}

void ResolveTexture(int64_t texture)
{
    s_list.texture = -1;
    s_list.entry = nullptr;
    s_list.pageWidth = s_list.pageHeight = 0;
    int slot = -1;
    const TexturePageEntry* entry = nullptr;
    // A value is never followed as an address: one that names nothing draws untextured.
    if (texture == -1 || !TextureValue_Resolve(texture, &slot, &entry)) return;
    const CTexture* t = GR_Texture_Get(slot);
    if (!t) return;
    s_list.texture = slot;
    if (entry) {
        s_list.entry = entry;
        s_list.pageWidth = float(t->width);
        s_list.pageHeight = float(t->height);
    }
}

// Vertices that take the draw colour carry the marker bit clear.
uint32_t DrawColour() { return GR_GetDrawColour() & ~1u; }

// An explicit colour carries the marker bit set.
uint32_t ExplicitColour(uint32_t colour, float alpha)
{
    return GR_ColourWithAlpha(colour | 1u, GR_AlphaToByte(alpha));
}

void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v)
{
    if (s_list.count >= s_list.limit) GR_D3D_PrimitiveSubmitPart();
    if (s_list.count >= kD3DListCapacity) return;
    // Through a page entry, 0 to 1 spans the image at its drawn (crop) size from its place on
    // the page, as sprite_get_uvs reports it.
    if (s_list.entry && s_list.pageWidth > 0 && s_list.pageHeight > 0) {
        u = (float(s_list.entry->Get(kTPE_X)) + float(s_list.entry->Get(kTPE_CropWidth)) * u) / s_list.pageWidth;
        v = (float(s_list.entry->Get(kTPE_Y)) + float(s_list.entry->Get(kTPE_CropHeight)) * v) / s_list.pageHeight;
    }
    s_list.vertices[s_list.count++] = ModelVertex{x, y, z, nx, ny, nz, colour, u, v};
}

}  // namespace

void GR_D3D_SetRecorder(D3DRecordFn record, void* target)
{
    s_list.record = record;
    s_list.recordTarget = record ? target : nullptr;
}

void D3D_SubmitList()
{
    // Only whole primitives leave the list: a partial one would run on into the next request.
    const int n = GR_PrimitiveWholeVertices(s_list.kind, s_list.count);
    if (n < 1) return;
    if (s_list.record) {
        s_list.record(s_list.recordTarget, s_list.kind, n, s_list.vertices);
        return;
    }
    PlatformTexture* t = s_list.texture >= 0 ? GR_Texture_GetPlatformTexture(s_list.texture) : nullptr;
    void* out = Graphics_AllocVerts(s_list.kind, t, kFormatModel, n);
    if (out) std::memcpy(out, s_list.vertices, sizeof(ModelVertex) * size_t(n));
}

void D3D_BeginPiece(int kind, int64_t texture, int limit)
{
    s_list.count = 0;
    s_list.kind = kind;
    s_list.limit = limit;
    ResolveTexture(texture);
}

void D3D_PieceVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Add(x, y, z, nx, ny, nz, DrawColour(), u, v);
}

void GR_D3D_PrimitiveBegin(int kind, int64_t texture) { D3D_BeginPiece(kind, texture, LimitFor(kind)); }

void GR_D3D_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, DrawColour(), 0, 0); }
void GR_D3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha)
{
    Add(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), 0, 0);
}
void GR_D3D_VertexTexture(float x, float y, float z, float u, float v) { Add(x, y, z, 0, 0, 0, DrawColour(), u, v); }
void GR_D3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha)
{
    Add(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), u, v);
}
void GR_D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz)
{
    Add(x, y, z, nx, ny, nz, DrawColour(), 0, 0);
}
void GR_D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha)
{
    Add(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), 0, 0);
}
void GR_D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Add(x, y, z, nx, ny, nz, DrawColour(), u, v);
}
void GR_D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      uint32_t colour, float alpha)
{
    Add(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), u, v);
}

void GR_D3D_PrimitiveEnd() { D3D_SubmitList(); }

void GR_D3D_PrimitiveSubmitPart()
{
    const int n = s_list.count;
    ModelVertex* v = s_list.vertices;
    ModelVertex keep[3];
    int kept = 0;
    switch (s_list.kind) {
    case kPrimTriangleFan:
        if (n >= 1) {
            keep[0] = v[0];
            keep[1] = v[n - 1];
            kept = 2;
        }
        break;
    case kPrimTriangleStrip:
        if (n >= 2) {
            // An odd count repeats vertex n-2 so that the following triangles keep their winding.
            if (n % 2 == 0) {
                keep[0] = v[n - 2];
                keep[1] = v[n - 1];
                kept = 2;
            } else {
                keep[0] = keep[1] = v[n - 2];
                keep[2] = v[n - 1];
                kept = 3;
            }
        }
        break;
    case kPrimLineStrip:
        if (n >= 1) {
            keep[0] = v[n - 1];
            kept = 1;
        }
        break;
    default: break;
    }
    D3D_SubmitList();
    for (int i = 0; i < kept; i++) v[i] = keep[i];
    s_list.count = kept;
}
