// Instance setters whose side effects others rely on (the box marked dirty and queued, the
// skeleton state following the sprite), alarms, path positions and the image count.
#include <cmath>

#include "world/instances/instance.h"

namespace {

float Clamp01(float v)
{
    if (v < 0.0f)
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

} // namespace

void CInstance::FreeSkeleton()
{
    if (i_skeleton != nullptr && g_SpriteLink.freeSkeleton)
        g_SpriteLink.freeSkeleton(i_skeleton);
    i_skeleton = nullptr;
}

CSkeletonInstance* CInstance::SkeletonOf(const SpriteCollisionInfo& s)
{
    if (s.kind != kSpriteSkeleton)
        return nullptr;
    if (i_skeleton == nullptr && g_SpriteLink.newSkeleton)
        i_skeleton = g_SpriteLink.newSkeleton(s);
    return i_skeleton;
}

CSkeletonInstance* CInstance::GetSkeletonInstance()
{
    // Without a state and without the means to make one there is none, whatever the sprite.
    if (i_skeleton == nullptr && g_SpriteLink.newSkeleton == nullptr)
        return nullptr;
    SpriteCollisionInfo s;
    return Sprite_CollisionInfo(i_spriteindex, &s) ? SkeletonOf(s) : nullptr;
}

void CInstance::SetPosition(float x, float y)
{
    // An instance with a skeleton state is always moved (its pose follows), so only one
    // without, where one can be made, needs the sprite looked up: a skeleton sprite's state is
    // made here on first need.
    if (i_skeleton == nullptr && g_SpriteLink.newSkeleton != nullptr)
        GetSkeletonInstance();
    if (i_skeleton == nullptr && x == i_x && y == i_y)
        return;
    i_x = x;
    i_y = y;
    MarkBoxDirty();
}

void CInstance::SetSpriteIndex(int32_t index)
{
    i_spriteindex = index;
    SpriteCollisionInfo s;
    const bool exists = Sprite_CollisionInfo(index, &s);
    if (exists) {
        FreeSkeleton();
        if (s.kind == kSpriteSkeleton && g_SpriteLink.newSkeleton)
            i_skeleton = g_SpriteLink.newSkeleton(s);
    }
    const double frames = exists ? s.frameCount : 0;
    if (std::trunc(double(i_imageindex)) >= frames)
        i_imageindex = 0;
    MarkBoxDirty();
}

void CInstance::SetMaskIndex(int32_t index)
{
    SetShapeField(&i_maskindex, index);
}

template <typename T>
void CInstance::SetShapeField(T* field, T value)
{
    if (*field == value)
        return;
    *field = value;
    MarkBoxDirty();
}

void CInstance::SetImageScaleX(float value)
{
    SetShapeField(&i_imagescalex, value);
}

void CInstance::SetImageScaleY(float value)
{
    SetShapeField(&i_imagescaley, value);
}

void CInstance::SetImageAngle(float value)
{
    SetShapeField(&i_imageangle, value);
}

int32_t CInstance::GetAlarm(int32_t index) const
{
    return uint32_t(index) < uint32_t(kInstanceAlarmCount) ? i_timer[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (uint32_t(index) < uint32_t(kInstanceAlarmCount))
        i_timer[index] = value;
}

void CInstance::SetPathPosition(float value)
{
    i_pathposition = Clamp01(value);
}

void CInstance::SetPathPositionPrevious(float value)
{
    i_pathpositionprevious = Clamp01(value);
}

int32_t CInstance::GetImageNumber()
{
    SpriteCollisionInfo s;
    return Sprite_CollisionInfo(i_spriteindex, &s) ? ImageNumberOf(s) : 0;
}

int32_t CInstance::ImageNumberOf(const SpriteCollisionInfo& s)
{
    if (s.kind == kSpriteSkeleton) {
        CSkeletonInstance* state = SkeletonOf(s);
        return (state != nullptr && g_SpriteLink.skeletonFrames) ? g_SpriteLink.skeletonFrames(state, 0) : 0;
    }
    return s.frameCount;
}
