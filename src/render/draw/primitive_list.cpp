// The primitive list.
#include "render/draw/primitive_list.h"

#include "render/threed/d3d_state.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"
#include "vm/debug/error_report.h"

#include <cstring>

namespace {

struct PrimitiveList {
    int kind;
    int texture;                       // slot or -1
    const TexturePageEntry* entry;     // set when begin named a page entry
    int pageWidth, pageHeight;
    int count;
    TexturedVertex vertices[kPrimitiveListCapacity];
};
PrimitiveList s_list{0, -1, nullptr, 0, 0, 0, {}};

uint32_t DrawColour() { return GR_ColourWithAlpha(GR_GetDrawColour(), GR_AlphaToByte(GR_GetDrawAlpha())); }

void Add(float x, float y, float u, float v, uint32_t colour)
{
    if (s_list.count >= kPrimitiveListCapacity) return;
    // Through a page entry, 0 to 1 spans the image at its drawn (crop) size from its place on
    // the page, as sprite_get_uvs reports it.
    if (const TexturePageEntry* e = s_list.entry; e && s_list.pageWidth > 0 && s_list.pageHeight > 0) {
        u = (float(e->Get(kTPE_CropWidth)) * u + float(e->Get(kTPE_X))) / float(s_list.pageWidth);
        v = (float(e->Get(kTPE_CropHeight)) * v + float(e->Get(kTPE_Y))) / float(s_list.pageHeight);
    }
    s_list.vertices[s_list.count++] = TexturedVertex{u, v, colour, x, y, g_D3D.depth2D};
}

}  // namespace

void GR_Draw_PrimitiveBegin(int kind, int64_t texture)
{
    s_list.count = 0;
    s_list.kind = kind;
    s_list.texture = -1;
    s_list.entry = nullptr;
    if (texture == -1) return;
    int slot = -1;
    const TexturePageEntry* entry = nullptr;
    // Above 0x4000 only a handed-out page entry is accepted; a value is never a pointer.
    const bool known = TextureValue_Resolve(texture, &slot, &entry);
    if (known && !entry && GR_Texture_Exists(slot)) {
        s_list.texture = slot;
    } else if (known && entry && texture > 0x4000) {
        s_list.entry = entry;
        s_list.texture = slot;
        const CTexture* t = GR_Texture_Get(slot);
        s_list.pageWidth = t ? t->width : 0;
        s_list.pageHeight = t ? t->height : 0;
    } else {
        ReportScriptError("Illegal texture supplied.", true);
    }
}

void GR_Draw_Vertex(float x, float y) { Add(x, y, 0, 0, DrawColour()); }
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha)
{
    Add(x, y, 0, 0, GR_ColourWithAlpha(colour, GR_AlphaToByte(alpha)));
}
void GR_Draw_VertexTexture(float x, float y, float u, float v) { Add(x, y, u, v, DrawColour()); }
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    Add(x, y, u, v, GR_ColourWithAlpha(colour, GR_AlphaToByte(alpha)));
}

int GR_PrimitiveWholeVertices(int kind, int count)
{
    switch (kind) {
    case kPrimPointList: return count;
    case kPrimLineList: return count / 2 * 2;
    case kPrimLineStrip: return count >= 2 ? count : 0;
    case kPrimTriangleList: return count / 3 * 3;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: return count >= 3 ? count : 0;
    default: return 0;
    }
}

void GR_Draw_PrimitiveEnd()
{
    // Only whole primitives go to the batch: a partial one would run on into the next request.
    const int n = GR_PrimitiveWholeVertices(s_list.kind, s_list.count);
    if (n < 1) return;
    PlatformTexture* t = GR_Texture_Exists(s_list.texture) ? GR_Texture_GetPlatformTexture(s_list.texture) : nullptr;
    void* out = Graphics_AllocVerts(s_list.kind, t, kFormatTextured, n);
    if (out) std::memcpy(out, s_list.vertices, sizeof(TexturedVertex) * size_t(n));
}

int GR_Draw_PrimitiveCount() { return s_list.count; }
