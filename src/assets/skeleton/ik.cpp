// IK constraints: one bone turned (and, when asked, compressed or stretched) to point at its
// target; a parent and its direct child bent to reach it by the law of cosines, with
// softness, the bend direction, stretching and non-uniform parent scale. Angles are solved
// in the frame the bone's rotation is measured in, so flips and the y-down screen need no
// case of their own. The mix blends the solved rotation with the animated one.
#include <cmath>

#include "assets/skeleton/runtime.h"

namespace {

constexpr float kRadDeg = 180.0f / 3.1415927f;
constexpr float kPi = 3.1415927f;

// The matrix a bone's local rotation is measured against, inverted, and the angle its mode
// takes away from that rotation.
struct Frame {
    float ia, ib, ic, id, theta;
    // A world vector in the frame.
    void Local(float wx, float wy, float* x, float* y) const
    {
        *x = ia * wx + ib * wy;
        *y = ic * wx + id * wy;
    }
};

Frame FrameOf(const SkSkeleton& s, const SkBone& b)
{
    float m[4], theta;
    SkBone_RotationFrame(s, b, m, &theta);
    const float det = m[0] * m[3] - m[1] * m[2];
    const float inv = std::fabs(det) > 1e-12f ? 1 / det : 0;
    return {m[3] * inv, -m[1] * inv, -m[2] * inv, m[0] * inv, theta};
}

void OneBone(SkSkeleton* s, SkBone* bone, float tx, float ty, bool compress, bool stretch, bool uniform, float mix)
{
    if (mix == 0)
        return;
    SkBone& b = *bone;
    SkBone_Applied(*s, &b);
    const Frame f = FrameOf(*s, b);
    const float wx = tx - b.worldX, wy = ty - b.worldY;
    float lx, ly;
    f.Local(wx, wy, &lx, &ly);
    float turn = std::atan2(ly, lx) * kRadDeg + f.theta - b.ashearX - b.appliedRotation;
    if (b.ascaleX < 0)
        turn += 180;
    turn = SkWrap180(turn);
    float sx = b.ascaleX, sy = b.ascaleY;
    if (compress || stretch) {
        const float length = b.data->length * std::fabs(sx);
        const bool noScale = b.data->mode == kSkNoScale || b.data->mode == kSkNoScaleOrReflection;
        const float d = noScale ? std::sqrt(wx * wx + wy * wy) : std::sqrt(lx * lx + ly * ly);
        if (((compress && d < length) || (stretch && d > length)) && length > 1e-4f) {
            const float k = (d / length - 1) * mix + 1;
            sx *= k;
            if (uniform)
                sy *= k;
        }
    }
    SkBone_UpdateWorld(*s, &b, b.ax, b.ay, b.appliedRotation + turn * mix, sx, sy, b.ashearX, b.ashearY);
}

// The target pulled in along its direction so the chain straightens gradually over `softness`
// before full reach and only once the target lies that far beyond it.
void Soften(float* tx, float* ty, float reach, float softness)
{
    const float d = std::sqrt(*tx * *tx + *ty * *ty);
    if (softness <= 0 || d <= reach - softness || d < 1e-6f)
        return;
    const float e = std::fmin(d - (reach - softness), 2 * softness);
    const float to = reach - softness + e - e * e / (4 * softness);
    *tx *= to / d;
    *ty *= to / d;
}

void TwoBones(SkSkeleton* s, SkBone* parent, SkBone* child, float targetX, float targetY, int32_t bend, bool stretch,
              float softness, float mix)
{
    SkBone& A = *parent;
    SkBone& C = *child;
    SkBone_Applied(*s, &A);
    SkBone_Applied(*s, &C);
    if (mix == 0) {
        SkBone_UpdateWorld(*s, &C, C.ax, C.ay, C.appliedRotation, C.ascaleX, C.ascaleY, C.ashearX, C.ashearY);
        return;
    }
    float sx1 = A.ascaleX, sy1 = A.ascaleY, sx2 = C.ascaleX;
    float o1 = 0, o2 = 0, sigma = 1;
    if (sx1 < 0) {
        sx1 = -sx1;
        o1 = 180;
        sigma = -1;
    }
    if (sy1 < 0) {
        sy1 = -sy1;
        sigma = -sigma;
    }
    if (sx2 < 0) {
        sx2 = -sx2;
        o2 = 180;
    }
    const bool uniform = std::fabs(sx1 - sy1) <= 1e-4f;
    const float cx = C.ax, cy = uniform ? C.ay : 0;
    // The child's origin in world, then it and the target in the frame the parent turns in.
    const float cwx = A.a * cx + A.b * cy + A.worldX, cwy = A.c * cx + A.d * cy + A.worldY;
    const Frame f = FrameOf(*s, A);
    float dx, dy, tx, ty;
    f.Local(cwx - A.worldX, cwy - A.worldY, &dx, &dy);
    f.Local(targetX - A.worldX, targetY - A.worldY, &tx, &ty);
    const float l1 = std::sqrt(dx * dx + dy * dy);
    float l2 = C.data->length * sx2;
    if (l1 < 1e-4f) {
        OneBone(s, &A, targetX, targetY, false, stretch, false, mix);
        SkBone_UpdateWorld(*s, &C, cx, cy, C.appliedRotation, C.ascaleX, C.ascaleY, C.ashearX, C.ashearY);
        return;
    }
    Soften(&tx, &ty, l1 + l2 * sx1, softness);
    const float dd = tx * tx + ty * ty, d = std::sqrt(dd);
    float theta, beta;
    if (uniform) {
        l2 *= sx1;
        float cosb = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        if (cosb < -1) {
            cosb = -1;
        } else if (cosb > 1) {
            cosb = 1;
            if (stretch && l1 + l2 > 1e-4f)
                sx1 *= (d / (l1 + l2) - 1) * mix + 1;
        }
        beta = std::acos(cosb) * float(bend);
        theta = std::atan2(ty, tx) - std::atan2(l2 * std::sin(beta), l1 + l2 * std::cos(beta));
    } else {
        // The child's tip runs on an ellipse about the child's origin; meet it with the circle
        // of the target's distance, or take its nearest or farthest point.
        const float a = sx1 * l2, b = sy1 * l2, aa = a * a, bb = b * b;
        const float c0 = bb * l1 * l1 + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
        const float disc = c1 * c1 - 4 * c2 * c0;
        bool solved = false;
        if (disc >= 0 && std::fabs(c2) > 1e-12f) {
            const float qq = -(c1 + std::copysign(std::sqrt(disc), c1)) / 2;
            if (qq != 0) {
                const float r0 = qq / c2, r1 = c0 / qq;
                const float q = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
                if (q * q <= dd) {
                    const float h = std::sqrt(dd - q * q) * float(bend);
                    theta = std::atan2(ty, tx) - std::atan2(h, q);
                    beta = std::atan2(h / sy1, (q - l1) / sx1);
                    solved = true;
                }
            }
        }
        if (!solved) {
            float minAngle = kPi, minX = l1 - a, minDist = minX * minX, minY = 0;
            float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
            const float c = std::fabs(aa - bb) > 1e-12f ? -a * l1 / (aa - bb) : 2;
            if (c >= -1 && c <= 1) {
                const float phi = std::acos(c);
                const float x = a * std::cos(phi) + l1, y = b * std::sin(phi), dist = x * x + y * y;
                if (dist < minDist)
                    minAngle = phi, minDist = dist, minX = x, minY = y;
                if (dist > maxDist)
                    maxAngle = phi, maxDist = dist, maxX = x, maxY = y;
            }
            if (dd <= (minDist + maxDist) / 2) {
                theta = std::atan2(ty, tx) - std::atan2(minY * float(bend), minX);
                beta = minAngle * float(bend);
            } else {
                theta = std::atan2(ty, tx) - std::atan2(maxY * float(bend), maxX);
                beta = maxAngle * float(bend);
            }
        }
    }
    const float offset = std::atan2(cy, cx) * sigma;
    const float r1 = A.appliedRotation;
    const float turn1 = SkWrap180((theta - offset) * kRadDeg + f.theta + o1 - r1);
    const float r2 = C.appliedRotation;
    const float turn2 = SkWrap180(((beta + offset) * kRadDeg - C.ashearX) * sigma + o2 - r2);
    SkBone_UpdateWorld(*s, &A, A.ax, A.ay, r1 + turn1 * mix, A.ascaleX < 0 ? -sx1 : sx1, A.ascaleY, 0, 0);
    SkBone_UpdateWorld(*s, &C, cx, cy, r2 + turn2 * mix, C.ascaleX, C.ascaleY, C.ashearX, C.ashearY);
}

}  // namespace

void SkIk_Apply(SkSkeleton* s, const SkIk& ik)
{
    const SkIkData& d = *ik.data;
    const SkBone& target = s->bones[size_t(d.target)];
    SkBone* first = &s->bones[size_t(d.bones[0])];
    if (d.bones.size() == 1)
        OneBone(s, first, target.worldX, target.worldY, ik.compress, ik.stretch, d.uniform, ik.mix);
    else
        TwoBones(s, first, &s->bones[size_t(d.bones[1])], target.worldX, target.worldY, ik.bend, ik.stretch,
                 ik.softness, ik.mix);
}
