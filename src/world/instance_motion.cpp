// Instance motion: direction and speed kept consistent with the horizontal and vertical speed
// components, in 32-bit floats, with values within 0.0001 of an integer snapped to it.
#include <cmath>

#include "world/instance.h"

namespace {

constexpr float kPi = 3.1415927f;

float Snap(float v)
{
    const float nearest = std::nearbyint(v);
    return std::fabs(v - nearest) < 0.0001f ? nearest : v;
}

// Degrees in 0 (inclusive) to 360 (exclusive). A direction that is no finite number becomes 0,
// so that no value can keep the reduction from ending.
float WrapDegrees(float d)
{
    if (!std::isfinite(d))
        return 0.0f;
    d = std::fmod(d, 360.0f);
    if (d < 0.0f)
        d += 360.0f;
    return std::fmod(d, 360.0f);
}

}  // namespace

void CInstance::UpdateSpeedFromHV()
{
    float direction;
    if (i_hspeed != 0.0f) {
        const float a = std::atan2(i_vspeed, i_hspeed) * 180.0f / kPi;
        direction = a <= 0.0f ? -a : 360.0f - a;
    } else {
        direction = i_vspeed > 0.0f ? 270.0f : (i_vspeed < 0.0f ? 90.0f : 0.0f);
    }
    i_direction = std::fmod(Snap(direction), 360.0f);
    i_speed = Snap(std::sqrt(i_hspeed * i_hspeed + i_vspeed * i_vspeed));
    MarkBoxDirty();
}

void CInstance::UpdateHVFromSpeed()
{
    const float radians = i_direction * kPi / 180.0f;
    i_hspeed = Snap(i_speed * std::cos(radians));
    i_vspeed = Snap(-(i_speed * std::sin(radians)));
    MarkBoxDirty();
}

void CInstance::SetHSpeed(float value)
{
    if (value == i_hspeed)
        return;
    i_hspeed = value;
    UpdateSpeedFromHV();
}

void CInstance::SetVSpeed(float value)
{
    if (value == i_vspeed)
        return;
    i_vspeed = value;
    UpdateSpeedFromHV();
}

void CInstance::SetDirection(float degrees)
{
    i_direction = WrapDegrees(degrees);
    UpdateHVFromSpeed();
}

void CInstance::SetSpeed(float value)
{
    if (value == i_speed)
        return;
    i_speed = value;
    UpdateHVFromSpeed();
}
