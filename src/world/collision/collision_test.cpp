// Collision tests of one instance against a point, a rectangle, an ellipse, a segment and
// another instance: the integer box first, then the rotated box for rotated or precise
// sprites, then the per-pixel masks or the skeleton's polygons.
#include <algorithm>
#include <cmath>

#include "core/system/profiler.h"
#include "world/collision/bbox.h"
#include "world/instances/instance.h"

namespace {

bool IsSkeletonSprite(int32_t spriteIndex)
{
    SpriteCollisionInfo s;
    return Sprite_CollisionInfo(spriteIndex, &s) && s.kind == kSpriteSkeleton;
}

int32_t Frame(const CInstance* instance)
{
    return BBox_Truncate(instance->i_imageindex);
}

SkeletonPlacement SkeletonAt(const CInstance* instance)
{
    return {Frame(instance), instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
            instance->i_imageangle};
}

// Where the mask tests place the instance; positions by rounding or by the mode's rule.
MaskPlacement MaskAt(const CInstance* instance, bool byMode)
{
    const int32_t x = byMode ? BBox_Convert(instance->i_x) : BBox_Round(instance->i_x);
    const int32_t y = byMode ? BBox_Convert(instance->i_y) : BBox_Round(instance->i_y);
    return {Frame(instance), instance->i_bbox, x, y, instance->i_imagescalex, instance->i_imagescaley,
            instance->i_imageangle};
}

// The box from the skeleton's pose; the instance is the current one for the call.
void UpdateBoxFromSkeleton(CInstance* instance)
{
    CSkeletonInstance* state = instance->GetSkeletonInstance();
    if (state == nullptr || g_SpriteLink.skeletonBox == nullptr)
        return;
    BoundingBox box;
    if (g_SpriteLink.skeletonBox(state, instance, SkeletonAt(instance), &box)) {
        instance->i_bbox = box;
        instance->i_bboxdirty = false;
        instance->i_precise = true;
    }
}

// What every shape test starts with: the skeleton's box, else a box that is up to date.
void PrepareBox(CInstance* instance)
{
    if (IsSkeletonSprite(instance->i_spriteindex))
        UpdateBoxFromSkeleton(instance);
    if (instance->i_bboxdirty)
        instance->Compute_BoundingBox(true);
}

// The box test of the rectangle, ellipse and segment tests, with the marked test.
bool BoxMeetsRange(const CInstance* instance, double x1, double y1, double x2, double y2)
{
    const BoundingBox& b = instance->i_bbox;
    if (std::min(x1, x2) >= double(b.right) + 1 || double(b.left) > std::max(x1, x2) ||
        std::min(y1, y2) >= double(b.bottom) + 1 || double(b.top) > std::max(y1, y2))
        return false;
    return !instance->i_marked;
}

bool BoxesMeet(const BoundingBox& a, const BoundingBox& b)
{
    return !(double(b.left) >= double(a.right) + 1 || b.right < a.left || double(b.top) >= double(a.bottom) + 1 ||
             b.bottom < a.top);
}

// The shape's bounds as whole pixels, whichever corners were given.
BoundingBox RoundedBounds(float x1, float y1, float x2, float y2)
{
    return {BBox_Round(std::min(x1, x2)), BBox_Round(std::min(y1, y2)), BBox_Round(std::max(x1, x2)),
            BBox_Round(std::max(y1, y2))};
}

bool HasFrames(const SpriteCollisionInfo& s)
{
    return s.frameCount > 0;
}

// Once the box has met the shape: whether the test goes on to the pixels (a precise test of
// an instance with precise masks and a collision sprite with frames); when it does not,
// *answer is the result.
bool ReachesPixels(CInstance* instance, bool precise, SpriteCollisionInfo* s, bool* answer)
{
    if (!precise || !instance->i_precise) {
        *answer = true;
        return false;
    }
    if (!instance->CollisionSprite(s) || !HasFrames(*s)) {
        *answer = false;
        return false;
    }
    return true;
}

bool PreciseSprite(int32_t spriteIndex)
{
    SpriteCollisionInfo s;
    return Sprite_CollisionInfo(spriteIndex, &s) && s.precise;
}

// An instance whose sprite is a skeleton sprite (a) against another instance (b).
bool CollisionSkeleton(CInstance* a, CInstance* b, bool precise)
{
    UpdateBoxFromSkeleton(a);
    if (IsSkeletonSprite(b->i_spriteindex))
        UpdateBoxFromSkeleton(b);
    if (a->i_bboxdirty)
        a->Compute_BoundingBox(true);
    if (b->i_bboxdirty)
        b->Compute_BoundingBox(true);
    if (!BoxesMeet(a->i_bbox, b->i_bbox))
        return false;
    SpriteCollisionInfo sb;
    if (!b->CollisionSprite(&sb) || !HasFrames(sb))
        return false;
    if (!precise || (!PreciseSprite(a->i_spriteindex) && !sb.precise))
        return true;
    CSkeletonInstance* stateA = a->GetSkeletonInstance();
    if (stateA == nullptr)
        return true;
    if (b->i_skeleton != nullptr)
        return g_SpriteLink.skeletonSkeleton == nullptr ||
               g_SpriteLink.skeletonSkeleton(stateA, SkeletonAt(a), b->i_skeleton, SkeletonAt(b));
    return g_SpriteLink.skeletonMask == nullptr ||
           g_SpriteLink.skeletonMask(stateA, SkeletonAt(a), sb, MaskAt(b, false));
}

} // namespace

bool CInstance::Collision_Point(float px, float py, bool precise)
{
    PrepareBox(this);
    if (double(px) >= double(i_bbox.right) + 1 || px < float(i_bbox.left) || double(py) >= double(i_bbox.bottom) + 1 ||
        py < float(i_bbox.top) || i_marked)
        return false;
    SpriteCollisionInfo s;
    if (!CollisionSprite(&s) || !HasFrames(s))
        return false;
    if (!precise || !s.precise)
        return true;
    if (i_skeleton != nullptr)
        return g_SpriteLink.skeletonPoint == nullptr || g_SpriteLink.skeletonPoint(i_skeleton, SkeletonAt(this), px, py);
    return g_SpriteLink.maskPoint == nullptr ||
           g_SpriteLink.maskPoint(s, MaskAt(this, false), BBox_Round(px), BBox_Round(py));
}

bool CInstance::Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise)
{
    PrepareBox(this);
    if (!BoxMeetsRange(this, x1, y1, x2, y2))
        return false;
    SpriteCollisionInfo s;
    bool answer;
    if (!ReachesPixels(this, precise, &s, &answer))
        return answer;
    if (i_skeleton != nullptr)
        return g_SpriteLink.skeletonRectangle == nullptr ||
               g_SpriteLink.skeletonRectangle(i_skeleton, SkeletonAt(this), x1, y1, x2, y2);
    return g_SpriteLink.maskRectangle == nullptr ||
           g_SpriteLink.maskRectangle(s, MaskAt(this, false), RoundedBounds(x1, y1, x2, y2));
}

bool CInstance::Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise)
{
    PrepareBox(this);
    if (!BoxMeetsRange(this, x1, y1, x2, y2))
        return false;
    const BoundingBox r = RoundedBounds(x1, y1, x2, y2);
    const int64_t cx = (int64_t(r.left) + r.right) / 2, cy = (int64_t(r.top) + r.bottom) / 2;
    const int64_t rx = (int64_t(r.right) - r.left) / 2, ry = (int64_t(r.bottom) - r.top) / 2;
    // An ellipse without width or height (a radius that halves to 0) is its rectangle.
    if (rx == 0 || ry == 0)
        return Collision_Rectangle(x1, y1, x2, y2, precise);

    const double centreX = (double(x1) + double(x2)) * 0.5, centreY = (double(y1) + double(y2)) * 0.5;
    bool meets = (centreX >= i_bbox.left && centreX <= i_bbox.right) || (centreY >= i_bbox.top && centreY <= i_bbox.bottom);
    if (!meets) {
        const int32_t corners[4][2] = {{i_bbox.left, i_bbox.top},
                                       {i_bbox.left, i_bbox.bottom},
                                       {i_bbox.right, i_bbox.top},
                                       {i_bbox.right, i_bbox.bottom}};
        for (const auto& corner : corners) {
            const double dx = double(corner[0] - cx) / double(rx);
            const double dy = double(corner[1] - cy) / double(ry);
            if (dx * dx + dy * dy <= 1.0) {
                meets = true;
                break;
            }
        }
    }
    if (!meets)
        return false;
    SpriteCollisionInfo s;
    bool answer;
    if (!ReachesPixels(this, precise, &s, &answer))
        return answer;
    if (i_skeleton != nullptr)
        return g_SpriteLink.skeletonEllipse == nullptr || g_SpriteLink.skeletonEllipse(i_skeleton, SkeletonAt(this), r);
    return g_SpriteLink.maskEllipse == nullptr || g_SpriteLink.maskEllipse(s, MaskAt(this, false), r);
}

bool CInstance::Collision_Line(float x1, float y1, float x2, float y2, bool precise)
{
    PrepareBox(this);
    if (!BoxMeetsRange(this, x1, y1, x2, y2))
        return false;
    // A skeleton's polygons take the segment as given: the clipping below bends it by a pixel
    // for the masks, and the sprite's stored box is not the pose's.
    const float givenX1 = x1, givenY1 = y1, givenX2 = x2, givenY2 = y2;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float left = float(i_bbox.left), rightEdge = float(double(i_bbox.right) + 1);
    if (x1 < left) {
        y1 += (left - x1) * ((y2 - y1 + 1) / (x2 - x1 + 1));
        x1 = left;
    }
    if (rightEdge < x2) {
        y2 += (y2 - y1 + 1) / (x2 - x1 + 1) * (rightEdge - x2);
        x2 = rightEdge;
    }
    const double top = i_bbox.top, bottomEdge = double(i_bbox.bottom) + 1;
    if ((y1 < top && y2 < top) || (y1 >= bottomEdge && y2 >= bottomEdge))
        return false;
    SpriteCollisionInfo s;
    if (!CollisionSprite(&s) || !HasFrames(s))
        return false;
    if (i_skeleton != nullptr) {
        if (!precise || !i_precise)
            return true;
        return g_SpriteLink.skeletonLine == nullptr ||
               g_SpriteLink.skeletonLine(i_skeleton, SkeletonAt(this), givenX1, givenY1, givenX2, givenY2);
    }
    if (s.rotated || s.precise) {
        double corners[8];
        if (GetRotatedBox(corners) && !Collision_QuadSegmentOverlap(corners, x1, y1, x2, y2))
            return false;
    }
    if (!precise || !i_precise)
        return true;
    return g_SpriteLink.maskLine == nullptr || g_SpriteLink.maskLine(s, MaskAt(this, false), BBox_Round(x1),
                                                                     BBox_Round(y1), BBox_Round(x2), BBox_Round(y2));
}

bool CInstance::Collision_Instance(CInstance* other, bool precise)
{
    return Profile_HotSection(kSectionCollisionInstance, [&]() __attribute__((always_inline)) {
        if (other == this || other == nullptr || i_marked || other->i_marked)
            return false;
        if (IsSkeletonSprite(i_spriteindex))
            return CollisionSkeleton(this, other, precise);
        if (IsSkeletonSprite(other->i_spriteindex))
            return CollisionSkeleton(other, this, precise);
        if (other->i_bboxdirty)
            other->Compute_BoundingBox(true);
        if (i_bboxdirty)
            Compute_BoundingBox(true);
        if (!BoxesMeet(i_bbox, other->i_bbox))
            return false;
        SpriteCollisionInfo sa, sb;
        if (!CollisionSprite(&sa) || !HasFrames(sa) || !other->CollisionSprite(&sb) || !HasFrames(sb))
            return false;
        if (!(sa.rotated || sa.precise || sb.rotated || sb.precise))
            return true;
        double a[8], b[8];
        if (GetRotatedBox(a) && other->GetRotatedBox(b) && !Collision_QuadsOverlap(a, b))
            return false;
        if (!precise || (!sa.precise && !sb.precise))
            return true;
        return g_SpriteLink.maskOverlap == nullptr ||
               g_SpriteLink.maskOverlap(sa, MaskAt(this, true), sb, MaskAt(other, true));
    });
}
