// The precise tests of a sprite frame placed by an instance: point, rectangle, ellipse and line
// against the frame's mask, and two frames against each other. The instance boxes already
// overlap; these scan their common pixels. A sprite without masks is solid everywhere inside
// its image. Image coordinates that are not finite (a scale of 0) lie outside the image.
#include "assets/sprite.h"

#include <algorithm>
#include <cmath>

#include "core/system/profiler.h"

namespace {

// The rotation of an instance's angle (degrees, counter-clockwise on screen).
struct Rotation {
    // Sine and cosine are worked out once here, so the per-pixel mappings only multiply and add.
    float s, c;
    explicit Rotation(float angle)
    {
        // The angle is negated because y grows downward. At 90 degrees s is -1 and c is 0, so a
        // pixel 10 above the position maps 10 to the right in the image.
        const float a = angle * -3.1415927f / 180.0f;
        s = std::sin(a);
        c = std::cos(a);
    }
};

// Where pixel centres are measured from: the position less half a pixel, formed in double.
float Half(int32_t v) { return float(double(v) - 0.5); }

// Is image pixel (u, v) of the frame solid? u and v are floats still to be rounded down.
bool SolidFloor(const CSprite& s, const uint8_t* mask, float u, float v)
{
    // Written as a negated "all in range" so that NaN, which fails every comparison, is rejected
    // too. It has to stand before the conversions below, which are undefined for values an int32_t
    // cannot hold.
    if (!(u >= 0.0f && u < float(s.width) && v >= 0.0f && v < float(s.height)))
        return false;
    // Above 2^24 float(s.width) may round up and let u reach the width itself; the min keeps the
    // index inside the row.
    const int32_t iu = std::min(int32_t(u), s.width - 1), iv = std::min(int32_t(v), s.height - 1);
    // Masks hold one byte per pixel, row after row, s.width bytes to a row; a null mask means
    // solid.
    return mask == nullptr || mask[size_t(iv) * size_t(s.width) + size_t(iu)] != 0;
}

// The same for values truncated toward zero: (-1, 0) still lands on the first pixel.
bool SolidTrunc(const CSprite& s, const uint8_t* mask, float u, float v)
{
    // The lower bound is an open -1 because truncation takes -0.5 to 0, while -1.0 itself is
    // outside.
    if (!(u > -1.0f && u < float(s.width) && v > -1.0f && v < float(s.height)))
        return false;
    const int32_t iu = std::clamp(int32_t(u), 0, s.width - 1), iv = std::clamp(int32_t(v), 0, s.height - 1);
    return mask == nullptr || mask[size_t(iv) * size_t(s.width) + size_t(iu)] != 0;
}

// For offsets that are already whole. They stay 64-bit until the range check has passed, so
// far-apart positions cannot wrap into the image.
bool SolidInt(const CSprite& s, const uint8_t* mask, int64_t u, int64_t v)
{
    if (u < 0 || u >= s.width || v < 0 || v >= s.height)
        return false;
    return mask == nullptr || mask[size_t(v) * size_t(s.width) + size_t(u)] != 0;
}

// A NaN angle answers false here and goes on to the rotated mapping, where the range check rejects
// it.
bool Unrotated(float angle) { return std::fabs(angle) < 0.0001f; }

// The general mapping of a pixel offset (dx, dy) from the measuring point into the image.
bool SolidAt(const CSprite& s, const uint8_t* mask, const Rotation& r, float dx, float dy, float xscale,
             float yscale)
{
    // The drawing transform undone: turn back, divide by the scale, add the origin. With 90
    // degrees, scale 2 and origin 8, the offset (0.5, -9.5) gives u = 9.5 / 2 + 8 = 12.75, so
    // column 12, and v = 0.5 / 2 + 8 = 8.25, so row 8.
    const float u = std::floor((r.s * dy + r.c * dx) / xscale + float(s.xOrigin));
    const float v = std::floor((r.c * dy - r.s * dx) / yscale + float(s.yOrigin));
    return SolidFloor(s, mask, u, v);
}

}  // namespace

// Answers 0 or 1 when the result is settled without looking at pixels, and -1 when the caller must
// scan. *mask is written only in the -1 case, so callers must not read it before checking the
// answer.
int CSprite::StartMaskTest(int32_t frame, const uint8_t** mask)
{
    UnpackMasks();
    if (!masksBuilt)
        return 1;   // the boxes overlap, and that decides
    if (frameCount < 1)
        return 0;
    *mask = MaskFor(frame);
    return -1;
}

bool CSprite::CollisionPoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                             int32_t py)
{
    const uint8_t* mask;
    if (const int answer = StartMaskTest(frame, &mask); answer >= 0)
        return answer != 0;
    // A point on the position itself gives 0.5, not 0. At scale 2 the pixels x and x + 1 then give
    // 0.25 and 0.75 and both fall on the origin's column.
    const float dx = float(px) - Half(x), dy = float(py) - Half(y);
    if (Unrotated(angle))
        return SolidFloor(*this, mask, std::floor(float(xOrigin) + dx / xscale), std::floor(float(yOrigin) + dy / yscale));
    const Rotation r(angle);
    return SolidFloor(*this, mask, std::floor(float(xOrigin) + (r.s * dy + r.c * dx) / xscale),
                      std::floor(float(yOrigin) + (r.c * dy - r.s * dx) / yscale));
}

// Goes through the pixels shared by the instance box and rect, column by column, and stops at the
// first solid one. Without an overlap left exceeds right, or top exceeds bottom, and the answer is
// false.
bool CSprite::CollisionRectangle(int32_t frame, const BoundingBox& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, const BoundingBox& rect)
{
    const uint8_t* mask;
    if (const int answer = StartMaskTest(frame, &mask); answer >= 0)
        return answer != 0;
    // The limits are 64-bit so that ++i can step past a right edge of INT32_MAX and end the loop.
    const int64_t left = std::max(box.left, rect.left), right = std::min(box.right, rect.right);
    const int64_t top = std::max(box.top, rect.top), bottom = std::min(box.bottom, rect.bottom);
    const float hx = Half(x), hy = Half(y);
    const bool unit = xscale == 1.0f && yscale == 1.0f && Unrotated(angle);
    const Rotation r(angle);
    for (int64_t i = left; i <= right; ++i) {
        if (unit) {
            // At unit scale the mapping is a plain shift, truncated rather than floored. With
            // origin 0, the pixel just left of the position gives u = -0.5 and still tests column
            // 0.
            const float u = float(xOrigin) + (float(i) - hx);
            // u is the same for the whole column, so one check skips all its rows.
            if (!(u > -1.0f))
                continue;
            for (int64_t j = top; j <= bottom; ++j)
                if (SolidTrunc(*this, mask, u, (float(j) - hy) + float(yOrigin)))
                    return true;
            continue;
        }
        for (int64_t j = top; j <= bottom; ++j)
            if (SolidAt(*this, mask, r, float(i) - hx, float(j) - hy, xscale, yscale))
                return true;
    }
    return false;
}

bool CSprite::CollisionEllipse(int32_t frame, const BoundingBox& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const BoundingBox& rect)
{
    const uint8_t* mask;
    if (const int answer = StartMaskTest(frame, &mask); answer >= 0)
        return answer != 0;
    // The sums are formed in 64 bits, since two large edges would overflow an int32_t.
    const int32_t cx = int32_t((int64_t(rect.left) + rect.right) / 2), cy = int32_t((int64_t(rect.top) + rect.bottom) / 2);
    const float rx = float((int64_t(rect.right) - rect.left) / 2), ry = float((int64_t(rect.bottom) - rect.top) / 2);
    const int64_t left = std::max(box.left, rect.left), right = std::min(box.right, rect.right);
    const int64_t top = std::max(box.top, rect.top), bottom = std::min(box.bottom, rect.bottom);
    const bool unit = xscale == 1.0f && yscale == 1.0f && Unrotated(angle);
    const Rotation r(angle);
    const float hx = Half(x), hy = Half(y);
    for (int64_t i = left; i <= right; ++i)
        for (int64_t j = top; j <= bottom; ++j) {
            const float ex = float(i - cx) / rx, ey = float(j - cy) / ry;
            const float d = ex * ex + ey * ey;
            // The two branches draw the ellipse's edge differently. For a rectangle from 0 to 10
            // the centre is 5 and the radius 5; pixel (9, 9) has d = 0.64 + 0.64 = 1.28, which is
            // inside at unit scale and outside otherwise.
            if (unit) {
                // Rounded to the nearest whole number, ties to even: up to just under 1.5 is in.
                if (std::nearbyint(d) <= 1.0f && SolidInt(*this, mask, i + xOrigin - x, j + yOrigin - y))
                    return true;
            } else if (d <= 1.0f && SolidAt(*this, mask, r, float(i) - hx, float(j) - hy, xscale, yscale)) {
                return true;
            }
        }
    return false;
}

// A slanted line is sampled once per step along its longer axis, and each sample is mapped into
// the image.
bool CSprite::CollisionLine(int32_t frame, const BoundingBox& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 == x2 || y1 == y2)
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle,
                                  BoundingBox{x1, std::min(y1, y2), x2, std::max(y1, y2)});
    const uint8_t* mask;
    if (const int answer = StartMaskTest(frame, &mask); answer >= 0)
        return answer != 0;
    const Rotation r(angle);
    const float hx = Half(x), hy = Half(y);
    // Stepping along the longer axis leaves no gaps. From (0, 0) to (2, 8) the rows are stepped
    // with slope 0.25, so row 4 samples x = 1. Equal lengths step along x.
    if (std::llabs(int64_t(x2) - x1) < std::llabs(int64_t(y2) - y1)) {
        const bool firstTop = y1 < y2;
        const int32_t xa = firstTop ? x1 : x2, ya = firstTop ? y1 : y2;
        const int32_t xb = firstTop ? x2 : x1, yb = firstTop ? y2 : y1;
        const float slope = float(int64_t(xb) - xa) / float(int64_t(yb) - ya);
        // Only the rows inside the box are visited, but lx is still measured from ya, so clipping
        // does not shift the line.
        for (int64_t j = std::max(ya, box.top); j <= std::min(yb, box.bottom); ++j) {
            const float lx = float(j - ya) * slope + float(xa);
            if (SolidAt(*this, mask, r, lx - hx, float(j) - hy, xscale, yscale))
                return true;
        }
        return false;
    }
    const bool firstLeft = x1 < x2;
    const int32_t xa = firstLeft ? x1 : x2, ya = firstLeft ? y1 : y2;
    const int32_t xb = firstLeft ? x2 : x1, yb = firstLeft ? y2 : y1;
    // Cannot divide by zero: lines with x1 equal to x2 were answered above, and the ordered ends
    // make the divisor positive.
    const float slope = float(int64_t(yb) - ya) / float(int64_t(xb) - xa);
    for (int64_t i = std::max(xa, box.left); i <= std::min(xb, box.right); ++i) {
        const float ly = float(i - xa) * slope + float(ya);
        if (SolidAt(*this, mask, r, float(i) - hx, ly - hy, xscale, yscale))
            return true;
    }
    return false;
}

namespace {

// One side of a sprite-against-sprite test.
struct Side {
    CSprite* s;
    const uint8_t* mask;
    int32_t x, y;
    float ix, iy;     // inverse scales
    // Added to the pixel offset so that a mirrored pixel is measured from its other edge. With
    // scale -1 and origin 0, the pixel left of the position has dx = -1 + 1 = 0 and hits column 0;
    // without it, column 1 would be read.
    float ox, oy;     // 1 where the inverse scale is negative
    Rotation r;
    bool rotated;
};

// rotated: either side has an angle, and both then map through their rotations.
Side MakeSide(CSprite* s, int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, bool rotated)
{
    // Inverted once per side, so each pixel costs a multiplication instead of a division.
    const float ix = 1.0f / xscale, iy = 1.0f / yscale;
    return Side{s, s->MaskFor(frame), x, y, ix, iy, ix < 0 ? 1.0f : 0.0f, iy < 0 ? 1.0f : 0.0f, Rotation(angle),
                rotated};
}

// Measures from the pixel's corner, without the half-pixel shift of the other tests. At scale 2
// and origin 0, an offset of 3 gives 1.5 and reads column 1.
bool SideSolid(const Side& a, int64_t i, int64_t j, bool exact)
{
    const CSprite& s = *a.s;
    if (exact)
        return SolidInt(s, a.mask, i - a.x + s.xOrigin, j - a.y + s.yOrigin);
    const float dx = float(i - a.x) + a.ox, dy = float(j - a.y) + a.oy;
    if (!a.rotated)
        return SolidTrunc(s, a.mask, float(s.xOrigin) + dx * a.ix, float(s.yOrigin) + dy * a.iy);
    const float u = (a.r.s * dy + a.r.c * dx) * a.ix + float(s.xOrigin);
    const float v = (a.r.c * dy - a.r.s * dx) * a.iy + float(s.yOrigin);
    return SolidFloor(s, a.mask, u, v);
}

}  // namespace

// Does not go through StartMaskTest: masksBuilt is not consulted, and a side whose mask is null
// counts as solid inside its image.
bool CSprite::PreciseCollision(int32_t frame1, const BoundingBox& box1, int32_t x1, int32_t y1, float xscale1,
                               float yscale1, float angle1, CSprite* other, int32_t frame2, const BoundingBox& box2,
                               int32_t x2, int32_t y2, float xscale2, float yscale2, float angle2)
{
    return Profile_HotSection(kSectionPreciseCollision, [&]() __attribute__((always_inline)) {
        if (other == nullptr || frameCount < 1 || other->frameCount < 1)
            return false;
        UnpackMasks();
        other->UnpackMasks();
        // Compared with exactly 0, not with the tolerance of Unrotated. One turned side sends both
        // through the rotated mapping, so both round the same way.
        const bool rotated = angle1 != 0.0f || angle2 != 0.0f;
        const Side a = MakeSide(this, frame1, x1, y1, xscale1, yscale1, angle1, rotated);
        const Side b = MakeSide(other, frame2, x2, y2, xscale2, yscale2, angle2, rotated);
        // With both sides unscaled and unturned, whole-number offsets suffice and no float
        // rounding enters.
        const bool exact =
            a.ix == 1.0f && a.iy == 1.0f && b.ix == 1.0f && b.iy == 1.0f && angle1 == 0.0f && angle2 == 0.0f;
        const int64_t left = std::max(box1.left, box2.left), right = std::min(box1.right, box2.right);
        const int64_t top = std::max(box1.top, box2.top), bottom = std::min(box1.bottom, box2.bottom);
        for (int64_t i = left; i <= right; ++i)
            for (int64_t j = top; j <= bottom; ++j)
                if (SideSolid(a, i, j, exact) && SideSolid(b, i, j, exact))
                    return true;
        return false;
    });
}
