// Where attachments lie: a region's corners in its bone's space (the stripped whitespace put
// back around the packed part) with their page coordinates, the corners in the world, and the
// world vertices of meshes, bounding boxes, paths and clipping polygons, each either in its
// slot's bone space or weighted over several bones, moved by the slot's deform offsets.
#include <cmath>

#include "assets/skeleton/runtime.h"

namespace {

constexpr float kDegRad = 3.1415927f / 180.0f;

}  // namespace

void SkRegion_UpdateOffset(SkAttachment* a)
{
    const SkAtlasRegion* r = a->region;
    const float ow = r && r->originalWidth > 0 ? float(r->originalWidth) : a->width;
    const float oh = r && r->originalHeight > 0 ? float(r->originalHeight) : a->height;
    const float rw = r ? float(r->width) : a->width, rh = r ? float(r->height) : a->height;
    const float regionScaleX = ow != 0 ? a->width / ow * a->scaleX : 0;
    const float regionScaleY = oh != 0 ? a->height / oh * a->scaleY : 0;
    const float offX = r ? r->offsetX : 0, offY = r ? r->offsetY : 0;
    const float localX = -a->width / 2 * a->scaleX + offX * regionScaleX;
    const float localY = -a->height / 2 * a->scaleY + offY * regionScaleY;
    const float localX2 = localX + rw * regionScaleX, localY2 = localY + rh * regionScaleY;
    const float c = std::cos(a->rotation * kDegRad), s = std::sin(a->rotation * kDegRad);
    const float xc = localX * c + a->x, xs = localX * s, yc = localY * c + a->y, ys = localY * s;
    const float x2c = localX2 * c + a->x, x2s = localX2 * s, y2c = localY2 * c + a->y, y2s = localY2 * s;
    float* o = a->offset;
    o[0] = xc - ys, o[1] = yc + xs;       // bottom left
    o[2] = xc - y2s, o[3] = y2c + xs;     // upper left
    o[4] = x2c - y2s, o[5] = y2c + x2s;   // upper right
    o[6] = x2c - ys, o[7] = yc + x2s;     // bottom right
    if (r) {
        // The same corners of the upright image, wherever the packer turned it.
        float* uv = a->uvs;
        SkRegion_PageUV(*r, 0, 1, &uv[0], &uv[1]);
        SkRegion_PageUV(*r, 0, 0, &uv[2], &uv[3]);
        SkRegion_PageUV(*r, 1, 0, &uv[4], &uv[5]);
        SkRegion_PageUV(*r, 1, 1, &uv[6], &uv[7]);
    }
}

void SkRegion_WorldVertices(const SkAttachment& a, const SkBone& b, float out[8])
{
    for (int i = 0; i < 8; i += 2) {
        const float x = a.offset[i], y = a.offset[i + 1];
        out[i] = x * b.a + y * b.b + b.worldX;
        out[i + 1] = x * b.c + y * b.d + b.worldY;
    }
}

void SkVertices_World(const SkAttachment& a, const SkSlot& slot, const SkSkeleton& s, float* out)
{
    const std::vector<float>& v = a.vertices;
    // Deform offsets apply only when they were made for this attachment's vertices.
    const float* deform = slot.deform.size() == SkAttachment_DeformLength(a) ? slot.deform.data() : nullptr;
    if (a.bones.empty()) {
        const SkBone& b = *slot.bone;
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            const float x = deform ? v[i] + deform[i] : v[i], y = deform ? v[i + 1] + deform[i + 1] : v[i + 1];
            out[i] = x * b.a + y * b.b + b.worldX;
            out[i + 1] = x * b.c + y * b.d + b.worldY;
        }
        return;
    }
    size_t f = 0, d = 0;
    for (size_t k = 0; k < a.bones.size(); out += 2) {
        float wx = 0, wy = 0;
        const size_t n = size_t(a.bones[k++]);
        for (size_t e = 0; e < n; ++e, ++k, f += 3, d += 2) {
            const SkBone& b = s.bones[size_t(a.bones[k])];
            const float x = deform ? v[f] + deform[d] : v[f], y = deform ? v[f + 1] + deform[d + 1] : v[f + 1];
            const float w = v[f + 2];
            wx += (x * b.a + y * b.b + b.worldX) * w;
            wy += (x * b.c + y * b.d + b.worldY) * w;
        }
        out[0] = wx, out[1] = wy;
    }
}
