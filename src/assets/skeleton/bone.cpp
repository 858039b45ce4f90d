// A bone's world transform from its applied local values, in each way a bone may take its
// parent's transform, and the applied values recovered from a world transform a constraint
// wrote. The skeleton's flips (y turned downward for the screen) are taken off before a mode
// builds its own parent matrix and put back after, so every mode works in the editor's y-up
// frame.
#include <cmath>

#include "assets/skeleton/runtime.h"

namespace {

constexpr float kDegRad = 3.1415927f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.1415927f;

float Sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

// The parent's 2x2 with the skeleton's flips taken off (they are their own inverse).
void Unflipped(const SkSkeleton& s, const SkBone& p, float* pa, float* pb, float* pc, float* pd)
{
    const float fx = s.FlipX(), fy = s.FlipY();
    *pa = p.a * fx, *pb = p.b * fx, *pc = p.c * fy, *pd = p.d * fy;
}

// A parent stretched but neither turned nor reflected: the bone's own rotation is then taken
// relative to the parent's angle `theta` (degrees).
void Unrotated(const SkSkeleton& s, const SkBone& p, float* qa, float* qb, float* qc, float* qd, float* theta)
{
    float pa, pb, pc, pd;
    Unflipped(s, p, &pa, &pb, &pc, &pd);
    const float len2 = pa * pa + pc * pc;
    if (len2 > 1e-4f) {
        const float k = std::fabs(pa * pd - pb * pc) / len2;
        *qa = pa, *qb = -pc * k, *qc = pc, *qd = pa * k;
        *theta = std::atan2(pc, pa) * kRadDeg;
    } else {
        *qa = 0, *qc = 0, *qb = pb, *qd = pd;
        *theta = std::atan2(pd, pb) * kRadDeg - 90;
    }
}

// The local matrix: the X axis at r + shx scaled by sx, the Y axis at r + 90 + shy scaled by
// sy (one sine and cosine when there is no shear, the usual case).
inline void Local(float r, float sx, float sy, float shx, float shy, float* la, float* lb, float* lc, float* ld)
{
    if (shx == 0 && shy == 0) {
        const float c = std::cos(r * kDegRad), s = std::sin(r * kDegRad);
        *la = c * sx, *lb = -s * sy, *lc = s * sx, *ld = c * sy;
        return;
    }
    const float rx = (r + shx) * kDegRad, ry = (r + 90 + shy) * kDegRad;
    *la = std::cos(rx) * sx, *lb = std::cos(ry) * sy;
    *lc = std::sin(rx) * sx, *ld = std::sin(ry) * sy;
}

}  // namespace

float SkWrap180(float a)
{
    // Into (-180, 180].
    return a - 360 * std::ceil(a / 360 - 0.5f);
}

namespace {

// The world transform from local values.
void World(const SkSkeleton& s, SkBone& b, float x, float y, float r, float sx, float sy, float shx, float shy)
{
    const float fx = s.FlipX(), fy = s.FlipY();
    const SkBone* p = b.parent;
    float la, lb, lc, ld;
    if (p == nullptr) {
        Local(r, sx, sy, shx, shy, &la, &lb, &lc, &ld);
        b.a = la * fx, b.b = lb * fx, b.c = lc * fy, b.d = ld * fy;
        b.worldX = x * fx + s.x;
        b.worldY = y * fy + s.y;
        b.worldSignX = Sign(sx);
        b.worldSignY = Sign(sy);
        return;
    }
    b.worldX = p->a * x + p->b * y + p->worldX;
    b.worldY = p->c * x + p->d * y + p->worldY;
    b.worldSignX = p->worldSignX * Sign(sx);
    b.worldSignY = p->worldSignY * Sign(sy);
    switch (b.data->mode) {
    case kSkNormal: {
        Local(r, sx, sy, shx, shy, &la, &lb, &lc, &ld);
        b.a = p->a * la + p->b * lc;
        b.b = p->a * lb + p->b * ld;
        b.c = p->c * la + p->d * lc;
        b.d = p->c * lb + p->d * ld;
        return;
    }
    case kSkOnlyTranslation:
        Local(r, sx, sy, shx, shy, &la, &lb, &lc, &ld);
        b.a = la * fx, b.b = lb * fx, b.c = lc * fy, b.d = ld * fy;
        return;
    case kSkNoRotationOrReflection: {
        float qa, qb, qc, qd, theta;
        Unrotated(s, *p, &qa, &qb, &qc, &qd, &theta);
        Local(r - theta, sx, sy, shx, shy, &la, &lb, &lc, &ld);
        b.a = (qa * la + qb * lc) * fx;
        b.b = (qa * lb + qb * ld) * fx;
        b.c = (qc * la + qd * lc) * fy;
        b.d = (qc * lb + qd * ld) * fy;
        return;
    }
    case kSkNoScale:
    case kSkNoScaleOrReflection: {
        float pa, pb, pc, pd;
        Unflipped(s, *p, &pa, &pb, &pc, &pd);
        const float cr = std::cos(r * kDegRad), sr = std::sin(r * kDegRad);
        float zx = pa * cr + pb * sr, zy = pc * cr + pd * sr;
        const float len = std::sqrt(zx * zx + zy * zy);
        if (len > 1e-5f)
            zx /= len, zy /= len;
        else
            zx = 1, zy = 0;
        float yx = -zy, yy = zx;
        if (b.data->mode == kSkNoScale && pa * pd - pb * pc < 0)
            yx = -yx, yy = -yy;
        // The local matrix without its rotation: shear and scale only.
        Local(0, sx, sy, shx, shy, &la, &lb, &lc, &ld);
        b.a = (zx * la + yx * lc) * fx;
        b.b = (zx * lb + yx * ld) * fx;
        b.c = (zy * la + yy * lc) * fy;
        b.d = (zy * lb + yy * ld) * fy;
        return;
    }
    }
}

}  // namespace

void SkBone_UpdateWorld(const SkSkeleton& s, SkBone* b, float x, float y, float r, float sx, float sy, float shx,
                        float shy)
{
    b->ax = x, b->ay = y, b->appliedRotation = r, b->ascaleX = sx, b->ascaleY = sy, b->ashearX = shx, b->ashearY = shy;
    b->applied = kSkAppliedSet;
    World(s, *b, x, y, r, sx, sy, shx, shy);
}

void SkBone_UpdateWorldFromLocal(const SkSkeleton& s, SkBone* b)
{
    b->applied = kSkAppliedLocal;
    World(s, *b, b->x, b->y, b->rotation, b->scaleX, b->scaleY, b->shearX, b->shearY);
}

void SkBone_RotationFrame(const SkSkeleton& s, const SkBone& b, float m[4], float* theta)
{
    const SkBone* p = b.parent;
    *theta = 0;
    if (p == nullptr || b.data->mode == kSkOnlyTranslation) {
        m[0] = s.FlipX(), m[1] = 0, m[2] = 0, m[3] = s.FlipY();
    } else if (b.data->mode == kSkNoRotationOrReflection) {
        Unrotated(s, *p, &m[0], &m[1], &m[2], &m[3], theta);
        m[0] *= s.FlipX(), m[1] *= s.FlipX(), m[2] *= s.FlipY(), m[3] *= s.FlipY();
    } else {
        m[0] = p->a, m[1] = p->b, m[2] = p->c, m[3] = p->d;
    }
}

void SkBone_Applied(const SkSkeleton& s, SkBone* bone)
{
    SkBone& b = *bone;
    if (b.applied == kSkAppliedSet)
        return;
    if (b.applied == kSkAppliedLocal) {
        b.ax = b.x, b.ay = b.y, b.appliedRotation = b.rotation, b.ascaleX = b.scaleX, b.ascaleY = b.scaleY;
        b.ashearX = b.shearX, b.ashearY = b.shearY;
        b.applied = kSkAppliedSet;
        return;
    }
    b.applied = kSkAppliedSet;
    const SkBone* p = b.parent;
    // Position through the parent's own matrix (translation is always inherited); the rest
    // through the matrix the bone's mode builds on.
    const float qa = p ? p->a : s.FlipX(), qb = p ? p->b : 0, qc = p ? p->c : 0, qd = p ? p->d : s.FlipY();
    const float qdet = qa * qd - qb * qc, qinv = std::fabs(qdet) > 1e-12f ? 1 / qdet : 0;
    const float dx = b.worldX - (p ? p->worldX : s.x), dy = b.worldY - (p ? p->worldY : s.y);
    b.ax = (dx * qd - dy * qb) * qinv;
    b.ay = (dy * qa - dx * qc) * qinv;
    float m[4], theta;
    SkBone_RotationFrame(s, b, m, &theta);
    const float det = m[0] * m[3] - m[1] * m[2];
    const float inv = std::fabs(det) > 1e-12f ? 1 / det : 0;
    const float ia = m[3] * inv, ib = -m[1] * inv, ic = -m[2] * inv, id = m[0] * inv;
    const float ma = ia * b.a + ib * b.c, mb = ia * b.b + ib * b.d;
    const float mc = ic * b.a + id * b.c, md = ic * b.b + id * b.d;
    b.ashearX = 0;
    b.ascaleX = std::sqrt(ma * ma + mc * mc);
    if (b.ascaleX > 1e-4f) {
        // The Y axis keeps its own length; a reflected one points the other way.
        const float r = std::atan2(mc, ma) * kRadDeg;
        const bool reflected = ma * md - mb * mc < 0;
        const float lengthY = std::sqrt(mb * mb + md * md);
        b.ascaleY = reflected ? -lengthY : lengthY;
        b.appliedRotation = r + theta;
        b.ashearY = SkWrap180(std::atan2(md, mb) * kRadDeg - 90 - r - (reflected ? 180 : 0));
    } else {
        b.ascaleX = 0;
        b.ascaleY = std::sqrt(mb * mb + md * md);
        b.ashearY = 0;
        b.appliedRotation = std::atan2(md, mb) * kRadDeg - 90 + theta;
    }
}
