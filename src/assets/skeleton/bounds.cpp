// The bounds of a posed skeleton: the world polygons of the bounding boxes its active slots
// show, their extent, and the point and segment tests the collision code asks of them.
#include <algorithm>
#include <cmath>

#include "assets/skeleton/runtime.h"

void SkBounds_Update(SkBounds* bounds, const SkSkeleton* s, bool extent)
{
    bounds->polygons.clear();
    float minX = 3.4e38f, minY = 3.4e38f, maxX = -3.4e38f, maxY = -3.4e38f;
    for (const SkSlot& slot : s->slots) {
        const SkAttachment* a = slot.attachment;
        if (a == nullptr || a->kind != kSkBoundingBox || !slot.bone->active)
            continue;
        SkPolygon p;
        p.attachment = a;
        p.points.resize(size_t(a->worldLength));
        SkVertices_World(*a, slot, *s, p.points.data());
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
