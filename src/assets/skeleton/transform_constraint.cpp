// Transform constraints: bones moved toward (or, relative, by) their target's rotation,
// position, scale and shear, each with its own mix. World modes work on world matrices (the
// offsets turn with a reflected target); local modes work on applied local values and
// recompute the bones' world transforms from them.
#include <cmath>

#include "assets/skeleton/runtime.h"

namespace {

constexpr float kDegRad = 3.1415927f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.1415927f;

// Turns a bone's world axes by an angle in degrees.
void Rotate(SkBone& b, float degrees)
{
    const float c = std::cos(degrees * kDegRad), s = std::sin(degrees * kDegRad);
    // The old entries are copied first because each new one mixes two of them. Both axis columns
    // turn together, so their lengths and the angle between them stay: at 90 degrees an X axis of
    // (1, 0) becomes (0, 1).
    const float a = b.a, bb = b.b, cc = b.c, d = b.d;
    b.a = c * a - s * cc;
    b.b = c * bb - s * d;
    b.c = s * a + c * cc;
    b.d = s * bb + c * d;
}

// Edits the world matrices in place, in the order rotation, position, scale, shear, each step
// reading what the one before left. The target's values are taken once, ahead of the loop.
void World(SkSkeleton* s, const SkTransform& t, const SkTransformData& d, const SkBone& target)
{
    const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
    // The sign of the determinant tells a mirrored target, where angles run the other way: an
    // offset of 30 degrees then acts as -30. A zero determinant counts as mirrored.
    const float reflect = ta * td - tb * tc > 0 ? 1.0f : -1.0f;
    const float offsetRotation = d.offsetRotation * reflect, offsetShearY = d.offsetShearY * reflect;
    const float targetAngle = std::atan2(tc, ta) * kRadDeg;
    const float targetScaleX = std::sqrt(ta * ta + tc * tc), targetScaleY = std::sqrt(tb * tb + td * td);
    // The angle from the target's X axis to its Y axis: 90 when unsheared, -90 when unsheared but
    // mirrored.
    const float targetShear = SkWrap180(std::atan2(td, tb) * kRadDeg - targetAngle);
    // The offset goes through the target's matrix, so it turns and scales with the target instead
    // of following the screen axes.
    const float qx = ta * d.offsetX + tb * d.offsetY + target.worldX;
    const float qy = tc * d.offsetX + td * d.offsetY + target.worldY;
    for (int32_t index : d.bones) {
        SkBone& b = s->bones[size_t(index)];
        if (t.rotateMix != 0) {
            // Absolute mode turns by the shorter way: from 170 to -170 the difference of -340
            // wraps to 20, and a mix of 0.5 turns the bone by 10. Relative mode adds the target's
            // whole angle.
            const float from = d.relative ? 0 : std::atan2(b.c, b.a) * kRadDeg;
            Rotate(b, SkWrap180(targetAngle - from + offsetRotation) * t.rotateMix);
        }
        if (t.translateMix != 0) {
            if (d.relative) {
                b.worldX += qx * t.translateMix;
                b.worldY += qy * t.translateMix;
            } else {
                b.worldX += (qx - b.worldX) * t.translateMix;
                b.worldY += (qy - b.worldY) * t.translateMix;
            }
        }
        if (t.scaleMix != 0) {
            const float sx = std::sqrt(b.a * b.a + b.c * b.c), sy = std::sqrt(b.b * b.b + b.d * b.d);
            float kx, ky;
            if (d.relative) {
                // A target scale of 1 changes nothing; 1.5 at a mix of 0.5 gives a factor of 1.25.
                kx = (targetScaleX - 1 + d.offsetScaleX) * t.scaleMix + 1;
                ky = (targetScaleY - 1 + d.offsetScaleY) * t.scaleMix + 1;
            } else {
                // The new length is divided by the old to get a factor for the axis: length 2
                // toward 3 at half mix is 2.5 / 2 = 1.25. An axis of almost no length keeps a
                // factor of 1, which avoids dividing by zero.
                kx = sx > 1e-5f ? (sx + (targetScaleX - sx + d.offsetScaleX) * t.scaleMix) / sx : 1;
                ky = sy > 1e-5f ? (sy + (targetScaleY - sy + d.offsetScaleY) * t.scaleMix) / sy : 1;
            }
            b.a *= kx, b.c *= kx;
            b.b *= ky, b.d *= ky;
        }
        if (t.shearMix != 0) {
            const float yAngle = std::atan2(b.d, b.b) * kRadDeg;
            float to;
            if (d.relative) {
                // An unsheared Y axis lies 90 degrees from X, turned the other way when reflected.
                to = yAngle + (targetShear - 90 * reflect + offsetShearY) * t.shearMix;
            } else {
                // Compares the two angles between X and Y: a bone at 90 and a target at 110 with a
                // mix of 0.5 turn the Y axis by 10. The X axis stays, and the Y axis keeps its
                // length.
                const float shear = SkWrap180(targetShear - (yAngle - std::atan2(b.c, b.a) * kRadDeg));
                to = yAngle + (shear + offsetShearY) * t.shearMix;
            }
            const float length = std::sqrt(b.b * b.b + b.d * b.d);
            b.b = std::cos(to * kDegRad) * length;
            b.d = std::sin(to * kDegRad) * length;
        }
        // The local values no longer give this matrix; the mark makes SkBone_Applied recover them
        // when a later constraint asks.
        b.applied = kSkAppliedStale;
    }
}

void Local(SkSkeleton* s, const SkTransform& t, const SkTransformData& d, SkBone& target)
{
    // An earlier world constraint may have left the applied values stale, so the target's, and
    // below each bone's, are made current before they are read.
    SkBone_Applied(*s, &target);
    for (int32_t index : d.bones) {
        SkBone& b = s->bones[size_t(index)];
        SkBone_Applied(*s, &b);
        float r = b.appliedRotation, x = b.ax, y = b.ay, sx = b.ascaleX, sy = b.ascaleY, shy = b.ashearY;
        if (d.relative) {
            r += (target.appliedRotation + d.offsetRotation) * t.rotateMix;
            x += (target.ax + d.offsetX) * t.translateMix;
            y += (target.ay + d.offsetY) * t.translateMix;
            // Scale multiplies while the other values add, so a target scale of 1 without an
            // offset is neutral.
            sx *= (target.ascaleX - 1 + d.offsetScaleX) * t.scaleMix + 1;
            sy *= (target.ascaleY - 1 + d.offsetScaleY) * t.scaleMix + 1;
            shy += (target.ashearY + d.offsetShearY) * t.shearMix;
        } else {
            r += SkWrap180(target.appliedRotation - r + d.offsetRotation) * t.rotateMix;
            x += (target.ax - x + d.offsetX) * t.translateMix;
            y += (target.ay - y + d.offsetY) * t.translateMix;
            sx += (target.ascaleX - sx + d.offsetScaleX) * t.scaleMix;
            sy += (target.ascaleY - sy + d.offsetScaleY) * t.scaleMix;
            shy += SkWrap180(target.ashearY - shy + d.offsetShearY) * t.shearMix;
        }
        // Recomputes from the parent's world transform, so a parent in the list has to come before
        // its child. The X shear passes through unmixed.
        SkBone_UpdateWorld(*s, &b, x, y, r, sx, sy, b.ashearX, shy);
    }
}

}  // namespace

// Runs from the update order once the target's world transform is current. A world constraint with
// no mix is skipped whole, so its bones are not marked stale for nothing.
void SkTransform_Apply(SkSkeleton* s, const SkTransform& t)
{
    const SkTransformData& d = *t.data;
    SkBone& target = s->bones[size_t(d.target)];
    // Local constraints compute their bones' world transforms, so they run even without mixes.
    if (d.local)
        Local(s, t, d, target);
    else if (t.rotateMix != 0 || t.translateMix != 0 || t.scaleMix != 0 || t.shearMix != 0)
        World(s, t, d, target);
}
