// Exact collisions of a posed skeleton's bounding polygons with points, segments,
// rectangles, ellipses, other sprites' masks and other skeletons. Segment tests report edges
// that cross; a shape wholly inside a polygon without touching an edge does not collide.
#include <algorithm>
#include <cmath>

#include "assets/skeleton_sprite.h"
#include "assets/sprite.h"

namespace {

// Poses the state and answers its bounds, or null.
const SkBounds* Posed(CSkeletonInstance* s, const SkeletonPose& p)
{
    if (s == nullptr || s->skeleton == nullptr)
        return nullptr;
    // The instance keeps this pose after the test, so the next SetPose measures its frame step
    // from here. The null instance leaves out the Animation Update event.
    s->SetPose(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, nullptr);
    return s->bounds;
}

bool Segment(const SkBounds& b, float x1, float y1, float x2, float y2)
{
    return SkBounds_IntersectsSegment(b, x1, y1, x2, y2) != nullptr;
}

// A coordinate truncated to a whole number, saturating far out; 0 for one not finite.
int64_t Truncated(float v)
{
    // Checked before the clamp, because a NaN passes through std::clamp and converting it to an
    // integer is undefined.
    if (!std::isfinite(v))
        return 0;
    return int64_t(std::clamp(v, -1.0e12f, 1.0e12f));
}

// Pixels of the extent's intersection with a rectangle, inclusive, whole pixels; false when
// they are none.
bool ScanArea(const SkBounds& b, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t area[4])
{
    // The 2.0e9 limit keeps the cast inside int32_t; a value past it, or one not finite, counts as
    // 0.
    auto whole = [](float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f ? int32_t(v) : 0; };
    // The larger of the near edges and the smaller of the far ones: bounds from 10.7 to 50.2
    // against a rectangle from 20 to 100 leave columns 20 to 50, which is 31 pixels as both ends
    // count.
    area[0] = std::max(whole(b.minX), left);
    area[1] = std::max(whole(b.minY), top);
    area[2] = std::min(whole(b.maxX), right);
    area[3] = std::min(whole(b.maxY), bottom);
    // Bounded: a pixel scan over more than 2^24 pixels would stall the game.
    return area[0] <= area[2] && area[1] <= area[3] &&
           int64_t(area[2] - area[0] + 1) * int64_t(area[3] - area[1] + 1) <= (int64_t(1) << 24);
}

}  // namespace

bool Skeleton_CollidePoint(CSkeletonInstance* s, const SkeletonPose& p, float px, float py)
{
    const SkBounds* b = Posed(s, p);
    return b && SkBounds_ContainsPoint(*b, px, py) != nullptr;
}

bool Skeleton_CollideLine(CSkeletonInstance* s, const SkeletonPose& p, float x1, float y1, float x2, float y2)
{
    const SkBounds* b = Posed(s, p);
    return b && Segment(*b, x1, y1, x2, y2);
}

bool Skeleton_CollideRectangle(CSkeletonInstance* s, const SkeletonPose& p, float x1, float y1, float x2, float y2)
{
    const SkBounds* b = Posed(s, p);
    // The diagonal goes first: it can meet a polygon that lies inside the rectangle and crosses
    // none of its sides. The four sides follow, and the first hit ends the search.
    return b && (Segment(*b, x1, y1, x2, y2) || Segment(*b, x1, y1, x2, y1) || Segment(*b, x2, y1, x2, y2) ||
                 Segment(*b, x2, y2, x1, y2) || Segment(*b, x1, y2, x1, y1));
}

bool Skeleton_CollideEllipse(CSkeletonInstance* s, const SkeletonPose& p, int32_t L, int32_t T, int32_t R, int32_t B)
{
    const SkBounds* b = Posed(s, p);
    int32_t area[4];
    if (b == nullptr || b->polygons.empty() || !ScanArea(*b, L, T, R, B, area))
        return false;
    // Widened to 64 bits so that the sums and differences cannot overflow. The halves drop their
    // fraction: L 10 and R 21 give centre 15 and radius 5, so column 21 has ex 1.2 and falls
    // outside.
    const int64_t cx = (int64_t(L) + R) / 2, cy = (int64_t(T) + B) / 2;
    const int64_t rx = (int64_t(R) - L) / 2, ry = (int64_t(B) - T) / 2;
    const float w = b->maxX - b->minX, h = b->maxY - b->minY;
    // A full turn of 360 degrees is not plain and takes the general path below.
    const bool plain = p.xscale == 1 && p.yscale == 1 && std::fabs(p.angle) < 1e-4f;
    const float a = p.angle * -3.1415927f / 180.0f, sa = std::sin(a), ca = std::cos(a);
    for (int32_t j = area[1]; j <= area[3]; ++j)
        for (int32_t i = area[0]; i <= area[2]; ++i) {
            // A zero radius makes the ellipse its rectangle.
            const double ex = rx == 0 ? 0 : double(i - cx) / double(rx), ey = ry == 0 ? 0 : double(j - cy) / double(ry);
            if (ex * ex + ey * ey > 1)
                continue;
            float px, py;
            if (plain) {
                // The truncation is toward zero: with minX 10 the inner value is 9.5, which
                // becomes 9, so column 10 has px 1.
                px = float(i - Truncated(p.x - (p.x - b->minX) - 0.5f));
                py = float(j - Truncated(p.y - (p.y - b->minY) - 0.5f));
            } else {
                if (p.xscale == 0 || p.yscale == 0)
                    continue;
                // Turns the pixel's offset from the pose position back by the angle, divides out
                // the scale and adds the distance from the extent's left edge to that position.
                px = std::floor((sa * (float(j) - p.y) + ca * (float(i) - p.x)) / p.xscale + (p.x - b->minX));
                py = std::floor((ca * (float(j) - p.y) - sa * (float(i) - p.x)) / p.yscale + (p.y - b->minY));
            }
            // px and py serve only this test against the size of the extent; the polygon test
            // below takes the pixel i, j itself.
            if (px < 0 || px >= w || py < 0 || py >= h)
                continue;
            if (SkBounds_ContainsPoint(*b, float(i), float(j)))
                return true;
        }
    return false;
}

bool Skeleton_CollideMask(CSkeletonInstance* s, const SkeletonPose& p, CSprite* other, int32_t L, int32_t T,
                          int32_t R, int32_t B, int32_t frame, float x, float y, float xscale, float yscale,
                          float angle)
{
    const SkBounds* b = Posed(s, p);
    if (b == nullptr || other == nullptr || other->frameCount < 1 || b->polygons.empty())
        return false;
    // Runs before maskCount is read and a mask is asked for; keep that order.
    other->UnpackMasks();
    // With no mask the pointer stays null and the other sprite's whole width by height counts as
    // solid.
    const uint8_t* mask = other->maskCount > 0 ? other->MaskFor(frame) : nullptr;
    int32_t area[4];
    if (!ScanArea(*b, L, T, R, B, area))
        return false;
    const float a = angle * -0.017453292f, sa = std::sin(a), ca = std::cos(a);
    for (int32_t j = area[1]; j <= area[3]; ++j)
        for (int32_t i = area[0]; i <= area[2]; ++i) {
            // A zero scale leaves no pixel of the mask under the point.
            if (xscale == 0 || yscale == 0)
                return false;
            // Maps the pixel into the other sprite's image, undoing its position, angle and scale.
            // With origin 16, x 100, scale 2 and no angle, column 110 lands on 16 + 10 / 2 = 21.
            const float fx = float(other->xOrigin) + (sa * (float(j) - y) + ca * (float(i) - x)) / xscale;
            const float fy = float(other->yOrigin) + (ca * (float(j) - y) - sa * (float(i) - x)) / yscale;
            // Written as a negated range so that a NaN is skipped too, and placed before the casts
            // so they stay in range. Values between -1 and 0 pass and truncate to pixel 0.
            if (!(fx > -1 && fy > -1 && fx < float(other->width) && fy < float(other->height)))
                continue;
            const int32_t mx = int32_t(fx), my = int32_t(fy);
            if (mx < 0 || my < 0 || mx >= other->width || my >= other->height)
                continue;
            // The mask holds one byte for each pixel, row after row, and 0 is a clear pixel.
            if (mask && mask[size_t(my) * size_t(other->width) + size_t(mx)] == 0)
                continue;
            if (SkBounds_ContainsPoint(*b, float(i), float(j)))
                return true;
        }
    return false;
}

bool Skeleton_CollideSkeleton(CSkeletonInstance* a, const SkeletonPose& pa, CSkeletonInstance* b,
                              const SkeletonPose& pb)
{
    const SkBounds* ba = Posed(a, pa);
    const SkBounds* bb = Posed(b, pb);
    if (ba == nullptr || bb == nullptr)
        return false;
    // Takes each edge of b's polygons as a segment against the bounds of a, and stops at the first
    // that meets one. Without polygons in b the answer is false.
    for (const SkPolygon& poly : bb->polygons) {
        const size_t n = poly.points.size() / 2;
        if (poly.points.size() < 2)
            continue;
        for (size_t i = 0; i < n; ++i) {
            // The remainder closes the outline: of four points, the last edge runs from point 3
            // back to point 0.
            const size_t j = (i + 1) % n;
            if (Segment(*ba, poly.points[i * 2], poly.points[i * 2 + 1], poly.points[j * 2], poly.points[j * 2 + 1]))
                return true;
        }
    }
    return false;
}
