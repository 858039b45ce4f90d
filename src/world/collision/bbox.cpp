// Bounding boxes and rotated boxes of instances.
#include "world/collision/bbox.h"

#include <algorithm>
#include <cmath>

#include "core/system/profiler.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/gamefile/options.h"

namespace {

// Turns an instance's collision sprite, scale, position and angle into an upright box of whole
// pixels or into four rotated corners, and tests such corners against another quad or a segment.
// The upright box goes through BBox_Convert, so the game options decide its rounding, while the
// rotated corners are rounded to nearest in either mode. The overlap tests look for an edge normal
// on which the two projections do not overlap, and rely on the corner order that GetRotatedBox
// writes.
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

int32_t Saturate(double v)
{
    // Casting NaN or an out-of-range double to int32_t is undefined in C++, so those cases are
    // answered before the cast; 3e9 gives INT32_MAX.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

} // namespace

bool Collision_TreeMode()
{
    return g_GameOptions.Has(option_bit::CollisionTree);
}

bool BBox_TruncationMode()
{
    return Collision_TreeMode() && !g_GameOptions.Has(option_bit::BoundingBoxes);
}

int32_t BBox_Round(double v)
{
    // nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives
    // 4.
    return Saturate(std::nearbyint(v));
}

int32_t BBox_Truncate(double v)
{
    return Saturate(std::trunc(v));
}

int32_t BBox_Convert(double v)
{
    return BBox_TruncationMode() ? BBox_Truncate(v) : BBox_Round(v);
}

bool CInstance::CollisionSprite(SpriteCollisionInfo* out) const
{
    return Sprite_CollisionInfo(i_maskindex >= 0 ? i_maskindex : i_spriteindex, out);
}

void CInstance::Compute_BoundingBox(bool moveTreeEntry)
{
    Profile_HotSection(kSectionComputeBoundingBox, [&]() __attribute__((always_inline)) {
        // Kept because the tree hook at the end is passed the previous box after i_bbox has been
        // overwritten.
        const BoundingBox old = i_bbox;
        SpriteCollisionInfo s;
        if (!CollisionSprite(&s)) {
            // Without a sprite the box is the single pixel at the position, truncated whatever the
            // mode.
            i_bbox.left = i_bbox.right = BBox_Truncate(i_x);
            i_bbox.top = i_bbox.bottom = BBox_Truncate(i_y);
            i_precise = false;
        } else if (i_imageangle == 0.0f) {
            const float w = float(s.box.right - s.box.left + 1);
            const float h = float(s.box.bottom - s.box.top + 1);
            int32_t left = BBox_Convert(float(s.box.left - s.originX) * i_imagescalex + i_x);
            // The right edge starts from the converted left, so the position's fraction cannot
            // change a whole-number width. With box 0 to 15, origin 8, scale 1 and x 100.4, left
            // is 92 and right is 108, stored as 107.
            int32_t right = BBox_Convert(float(left) + w * i_imagescalex);
            // A negative scale puts the edges in reverse order. They must be swapped before the 1
            // is taken off, as only the larger edge is exclusive; scale -1 in the example above
            // gives 108 and 92, again stored as 92 to 107.
            if (left > right)
                std::swap(left, right);
            int32_t top = BBox_Convert(float(s.box.top - s.originY) * i_imagescaley + i_y);
            int32_t bottom = BBox_Convert(float(top) + h * i_imagescaley);
            if (top > bottom)
                std::swap(top, bottom);
            i_bbox = {left, top, right - 1, bottom - 1};
            i_precise = s.precise;
        } else {
            // Edges are measured from the origin, which is the point the sprite turns about; the +
            // 1 makes the far edge exclusive.
            const float x0 = float(std::min(s.box.left, s.box.right) - s.originX) * i_imagescalex;
            const float x1 = float(std::max(s.box.left, s.box.right) - s.originX + 1) * i_imagescalex;
            const float y0 = float(std::min(s.box.top, s.box.bottom) - s.originY) * i_imagescaley;
            const float y1 = float(std::max(s.box.top, s.box.bottom) - s.originY + 1) * i_imagescaley;
            const float c = float(std::cos(double(i_imageangle) * kDegreesToRadians));
            const float sn = float(std::sin(double(i_imageangle) * kDegreesToRadians));
            const float x0c = x0 * c, x1c = x1 * c, y0s = y0 * sn, y1s = y1 * sn;
            const float y0c = y0 * c, y1c = y1 * c, x0s = x0 * sn, x1s = x1 * sn;
            // A corner turns to x * c + y * sn, and x and y vary independently, so the smallest of
            // each product gives the leftmost corner without working out all four. At 90 degrees,
            // x from 0 to 10 and y from 0 to 4 at position (100, 100) give left 100, right 103,
            // top 90 and bottom 99.
            i_bbox.left = BBox_Convert(std::min(x0c, x1c) + i_x + std::min(y0s, y1s));
            i_bbox.right = BBox_Convert(std::max(x0c, x1c) + i_x + std::max(y0s, y1s)) - 1;
            // The vertical formula is y * c - x * sn, so the top subtracts the largest x product
            // and the bottom the smallest.
            i_bbox.top = BBox_Convert(std::min(y0c, y1c) + i_y - std::max(x0s, x1s));
            i_bbox.bottom = BBox_Convert(std::max(y0c, y1c) + i_y - std::min(x0s, x1s)) - 1;
            i_precise = s.precise;
        }
        i_bboxdirty = false;
        if (moveTreeEntry && g_InstanceWorld.moveInTree)
            g_InstanceWorld.moveInTree(this, old);
    });
}

bool CInstance::GetRotatedBox(double corners[8])
{
    SpriteCollisionInfo s;
    if (!CollisionSprite(&s))
        return false;
    const double x0 = double(std::min(s.box.left, s.box.right) - s.originX) * i_imagescalex;
    const double x1 = double(std::max(s.box.left, s.box.right) - s.originX + 1) * i_imagescalex;
    const double y0 = double(std::min(s.box.top, s.box.bottom) - s.originY) * i_imagescaley;
    const double y1 = double(std::max(s.box.top, s.box.bottom) - s.originY + 1) * i_imagescaley;
    // Negating the angle flips the sign of sn, which makes the formulas below turn the same way as
    // Compute_BoundingBox.
    const double c = std::cos(-double(i_imageangle) * kDegreesToRadians);
    const double sn = std::sin(-double(i_imageangle) * kDegreesToRadians);
    // Corners run around the perimeter, so edges 0 and 1 are adjacent sides; the overlap tests
    // depend on this.
    const double u[4] = {x0, x1, x1, x0};
    const double v[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        corners[2 * k] = BBox_Round(i_x + u[k] * c - v[k] * sn);
        corners[2 * k + 1] = BBox_Round(i_y + v[k] * c + u[k] * sn);
    }
    return true;
}

// ---- separating axes ----

namespace {

struct Axis {
    double x, y;
};

// The unit normal of the edge from point i to point i + 1 of a box; false for an edge of no
// length, which separates nothing.
bool EdgeNormal(const double* p, int i, Axis* axis)
{
    // The index does not wrap, so i + 1 must be a point that exists: i is at most 2 for a quad and
    // 0 for a segment.
    const double dx = p[2 * (i + 1)] - p[2 * i];
    const double dy = p[2 * (i + 1) + 1] - p[2 * i + 1];
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0)
        return false;
    *axis = {-dy / length, dx / length};
    return true;
}

void Project(const Axis& axis, const double* points, int count, float* lo, float* hi)
{
    *lo = *hi = float(points[0] * axis.x + points[1] * axis.y);
    // Point 0 has already set both ends, so count must be at least 1.
    for (int k = 1; k < count; ++k) {
        const float p = float(points[2 * k] * axis.x + points[2 * k + 1] * axis.y);
        *lo = std::min(*lo, p);
        *hi = std::max(*hi, p);
    }
}

bool Separates(const Axis& axis, const double* a, int aCount, const double* b, int bCount)
{
    float aLo, aHi, bLo, bHi;
    Project(axis, a, aCount, &aLo, &aHi);
    Project(axis, b, bCount, &bLo, &bHi);
    // With >=, ranges 0 to 10 and 10 to 20 are apart, while a range shrunk to the single value 5
    // still overlaps 0 to 10.
    return aLo >= bHi || bLo >= aHi;
}

} // namespace

bool Collision_QuadsOverlap(const double a[8], const double b[8])
{
    const double* boxes[2] = {a, b};
    for (const double* box : boxes) {
        // Opposite sides of a box are parallel and share a normal, so two edges per box give all
        // the axes needed.
        for (int edge = 0; edge < 2; ++edge) {
            Axis axis;
            if (EdgeNormal(box, edge, &axis) && Separates(axis, a, 4, b, 4))
                return false;
        }
    }
    return true;
}

bool Collision_QuadSegmentOverlap(const double box[8], double x1, double y1, double x2, double y2)
{
    const double segment[4] = {x1, y1, x2, y2};
    for (int edge = 0; edge < 2; ++edge) {
        Axis axis;
        if (EdgeNormal(box, edge, &axis) && Separates(axis, box, 4, segment, 2))
            return false;
    }
    Axis axis;
    // The segment's own normal is the last axis. A segment of no length has none, so it is judged
    // as a point by the box's axes alone.
    return !(EdgeNormal(segment, 0, &axis) && Separates(axis, box, 4, segment, 2));
}
