// A posed skeleton: bones and slots made from the data, the setup pose, skins, world
// transforms (y growing downward, so the editor's upright figure stands upright on the
// screen), attachment vertices in the world, and the bounds of the visible bounding boxes.
#include <algorithm>
#include <cmath>

#include "assets/skeleton_runtime.h"

namespace {

constexpr float kDegRad = 3.1415927f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.1415927f;

float Sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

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
        float* uv = a->uvs;
        uv[0] = r->u, uv[1] = r->v2;
        uv[2] = r->u, uv[3] = r->v;
        uv[4] = r->u2, uv[5] = r->v;
        uv[6] = r->u2, uv[7] = r->v2;
    }
}

SkSkeleton* SkSkeleton_Create(const SkData* data)
{
    if (data == nullptr || data->bones.empty())
        return nullptr;
    auto* s = new SkSkeleton;
    s->data = data;
    s->bones.resize(data->bones.size());
    for (size_t i = 0; i < data->bones.size(); ++i) {
        SkBone& b = s->bones[i];
        b = SkBone{};
        b.data = &data->bones[i];
        b.parent = data->bones[i].parent >= 0 ? &s->bones[size_t(data->bones[i].parent)] : nullptr;
    }
    s->slots.resize(data->slots.size());
    for (size_t i = 0; i < data->slots.size(); ++i) {
        s->slots[i].data = &data->slots[i];
        s->slots[i].bone = &s->bones[size_t(data->slots[i].bone)];
    }
    SkSkeleton_SetBonesToSetupPose(s);
    SkSkeleton_SetSlotsToSetupPose(s);
    return s;
}

void SkSkeleton_SetBonesToSetupPose(SkSkeleton* s)
{
    for (SkBone& b : s->bones) {
        b.x = b.data->x, b.y = b.data->y;
        b.rotation = b.data->rotation;
        b.scaleX = b.data->scaleX, b.scaleY = b.data->scaleY;
    }
}

void SkSkeleton_SetSlotsToSetupPose(SkSkeleton* s)
{
    s->drawOrder.clear();
    for (size_t i = 0; i < s->slots.size(); ++i) {
        SkSlot& slot = s->slots[i];
        s->drawOrder.push_back(&slot);
        slot.r = slot.data->r, slot.g = slot.data->g, slot.b = slot.data->b, slot.a = slot.data->a;
        slot.attachment = slot.data->attachmentName.empty()
                              ? nullptr
                              : SkSkeleton_GetAttachment(s, int32_t(i), slot.data->attachmentName);
    }
}

void SkSkeleton_SetSkinByName(SkSkeleton* s, const char* name)
{
    if (name == nullptr) {
        s->skin = nullptr;
        return;
    }
    const SkSkin* skin = s->data->FindSkin(name);
    if (skin == nullptr)
        return;
    if (s->skin == nullptr)
        for (size_t i = 0; i < s->slots.size(); ++i)
            if (!s->slots[i].data->attachmentName.empty())
                if (const SkAttachment* a = skin->Find(int32_t(i), s->slots[i].data->attachmentName))
                    s->slots[i].attachment = a;
    s->skin = skin;
}

const SkAttachment* SkSkeleton_GetAttachment(const SkSkeleton* s, int32_t slot, const std::string& name)
{
    if (s->skin)
        if (const SkAttachment* a = s->skin->Find(slot, name))
            return a;
    return s->data->defaultSkin ? s->data->defaultSkin->Find(slot, name) : nullptr;
}

void SkSkeleton_UpdateWorldTransform(SkSkeleton* s)
{
    for (SkBone& b : s->bones) {
        b.appliedRotation = b.rotation;
        const float r = b.rotation * kDegRad, ry = (b.rotation + 90) * kDegRad;
        float la = std::cos(r) * b.scaleX, lb = std::cos(ry) * b.scaleY;
        float lc = std::sin(r) * b.scaleX, ld = std::sin(ry) * b.scaleY;
        if (b.parent == nullptr) {
            float x = b.x, y = b.y;
            if (s->flipX) {
                x = -x;
                la = -la;
                lb = -lb;
            }
            // Y grows downward on the screen: an unflipped skeleton is turned over.
            if (!s->flipY) {
                y = -y;
                lc = -lc;
                ld = -ld;
            }
            b.a = la, b.b = lb, b.c = lc, b.d = ld;
            b.worldX = x + s->x;
            b.worldY = y + s->y;
            b.worldSignX = Sign(b.scaleX);
            b.worldSignY = Sign(b.scaleY);
            continue;
        }
        const SkBone& p = *b.parent;
        b.worldX = p.a * b.x + p.b * b.y + p.worldX;
        b.worldY = p.c * b.x + p.d * b.y + p.worldY;
        b.worldSignX = p.worldSignX * Sign(b.scaleX);
        b.worldSignY = p.worldSignY * Sign(b.scaleY);
        b.a = p.a * la + p.b * lc;
        b.b = p.a * lb + p.b * ld;
        b.c = p.c * la + p.d * lc;
        b.d = p.c * lb + p.d * ld;
    }
}

SkBone* SkSkeleton_FindBone(SkSkeleton* s, const std::string& name)
{
    for (SkBone& b : s->bones)
        if (b.data->name == name)
            return &b;
    return nullptr;
}

int32_t SkSkeleton_FindSlotIndex(const SkSkeleton* s, const std::string& name)
{
    for (size_t i = 0; i < s->slots.size(); ++i)
        if (s->slots[i].data->name == name)
            return int32_t(i);
    return -1;
}

void SkRegion_WorldVertices(const SkAttachment& a, const SkBone& b, float out[8])
{
    for (int i = 0; i < 8; i += 2) {
        const float x = a.offset[i], y = a.offset[i + 1];
        out[i] = x * b.a + y * b.b + b.worldX;
        out[i + 1] = x * b.c + y * b.d + b.worldY;
    }
}

void SkVertices_World(const SkAttachment& a, const SkBone& b, float* out)
{
    for (size_t i = 0; i + 1 < a.vertices.size(); i += 2) {
        const float x = a.vertices[i], y = a.vertices[i + 1];
        out[i] = x * b.a + y * b.b + b.worldX;
        out[i + 1] = x * b.c + y * b.d + b.worldY;
    }
}

float SkBone_WorldRotationX(const SkBone& b) { return std::atan2(b.c, b.a) * kRadDeg; }
float SkBone_WorldRotationY(const SkBone& b) { return std::atan2(b.d, b.b) * kRadDeg; }
float SkBone_WorldScaleX(const SkBone& b) { return std::sqrt(b.a * b.a + b.b * b.b) * b.worldSignX; }
float SkBone_WorldScaleY(const SkBone& b) { return std::sqrt(b.c * b.c + b.d * b.d) * b.worldSignY; }

// ---- bounds ----

void SkBounds_Update(SkBounds* bounds, const SkSkeleton* s, bool extent)
{
    bounds->polygons.clear();
    float minX = 3.4e38f, minY = 3.4e38f, maxX = -3.4e38f, maxY = -3.4e38f;
    for (const SkSlot& slot : s->slots) {
        const SkAttachment* a = slot.attachment;
        if (a == nullptr || a->kind != kSkBoundingBox)
            continue;
        SkPolygon p;
        p.attachment = a;
        p.points.resize(a->vertices.size());
        SkVertices_World(*a, *slot.bone, p.points.data());
        for (size_t i = 0; i + 1 < p.points.size(); i += 2) {
            minX = std::fmin(minX, p.points[i]);
            minY = std::fmin(minY, p.points[i + 1]);
            maxX = std::fmax(maxX, p.points[i]);
            maxY = std::fmax(maxY, p.points[i + 1]);
        }
        bounds->polygons.push_back(std::move(p));
    }
    if (!extent)
        return;
    if (bounds->polygons.empty()) {
        bounds->minX = bounds->minY = bounds->maxX = bounds->maxY = 0;
        return;
    }
    bounds->minX = minX, bounds->minY = minY, bounds->maxX = maxX, bounds->maxY = maxY;
}

bool SkPolygon_ContainsPoint(const SkPolygon& p, float x, float y)
{
    const std::vector<float>& v = p.points;
    const size_t n = v.size() / 2;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float yi = v[i * 2 + 1], yj = v[j * 2 + 1];
        if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
            const float xi = v[i * 2], xj = v[j * 2];
            if (xi + (y - yi) / (yj - yi) * (xj - xi) < x)
                inside = !inside;
        }
    }
    return n > 0 && inside;
}

namespace {

// The side of c from the line a -> b: positive, negative or 0 on it (in double, so the
// products of float coordinates are exact enough that axis-aligned edges meet exactly).
double Orientation(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Whether c, on the line through a and b, lies within the segment's extent.
bool WithinExtent(double ax, double ay, double bx, double by, double cx, double cy)
{
    return std::min(ax, bx) <= cx && cx <= std::max(ax, bx) && std::min(ay, by) <= cy && cy <= std::max(ay, by);
}

// Whether segments p1-p2 and p3-p4 share a point, touching ends and overlaps included.
bool SegmentsMeet(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const double d1 = Orientation(x3, y3, x4, y4, x1, y1), d2 = Orientation(x3, y3, x4, y4, x2, y2);
    const double d3 = Orientation(x1, y1, x2, y2, x3, y3), d4 = Orientation(x1, y1, x2, y2, x4, y4);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && WithinExtent(x3, y3, x4, y4, x1, y1)) || (d2 == 0 && WithinExtent(x3, y3, x4, y4, x2, y2)) ||
           (d3 == 0 && WithinExtent(x1, y1, x2, y2, x3, y3)) || (d4 == 0 && WithinExtent(x1, y1, x2, y2, x4, y4));
}

}  // namespace

bool SkPolygon_IntersectsSegment(const SkPolygon& p, float x1, float y1, float x2, float y2)
{
    const std::vector<float>& v = p.points;
    const size_t n = v.size() / 2;
    if (n == 0)
        return false;
    float x3 = v[(n - 1) * 2], y3 = v[(n - 1) * 2 + 1];
    for (size_t i = 0; i < n; ++i) {
        const float x4 = v[i * 2], y4 = v[i * 2 + 1];
        if (SegmentsMeet(x1, y1, x2, y2, x3, y3, x4, y4))
            return true;
        x3 = x4, y3 = y4;
    }
    return false;
}

const SkAttachment* SkBounds_ContainsPoint(const SkBounds& b, float x, float y)
{
    for (const SkPolygon& p : b.polygons)
        if (SkPolygon_ContainsPoint(p, x, y))
            return p.attachment;
    return nullptr;
}

const SkAttachment* SkBounds_IntersectsSegment(const SkBounds& b, float x1, float y1, float x2, float y2)
{
    for (const SkPolygon& p : b.polygons)
        if (SkPolygon_IntersectsSegment(p, x1, y1, x2, y2))
            return p.attachment;
    return nullptr;
}
