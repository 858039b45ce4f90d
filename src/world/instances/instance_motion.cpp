// Instance motion: direction and speed kept consistent with the horizontal and vertical speed
// components, in 32-bit floats, with values within 0.0001 of an integer snapped to it.
#include <cmath>

#include "world/events/boundary_events.h"
#include "world/instances/instance.h"
#include "world/run/main_loop_hooks.h"
#include "world/run/path_link.h"

namespace {

constexpr float kPi = 3.1415927f;

// Float sine and cosine leave small residues, such as about -2e-7 for a speed of 5 at 90 degrees.
// Snapping turns that into zero, which the test for a zero i_hspeed in UpdateSpeedFromHV needs.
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
    // fmod keeps the sign of its input, so -90 arrives here as -90 and becomes 270.
    if (d < 0.0f)
        d += 360.0f;
    // A tiny negative such as -1e-6 plus 360 rounds to exactly 360, and the second reduction
    // brings that back to 0.
    return std::fmod(d, 360.0f);
}

}  // namespace

// Vertical speed grows downwards while direction grows counter-clockwise, hence the flipped sign:
// components 3 and -4 give about 53.13 degrees and speed 5, while 3 and 4 give about 306.87. The
// resulting speed is never negative, and two zero components reset the direction to 0.
void CInstance::UpdateSpeedFromHV()
{
    float direction;
    if (i_hspeed != 0.0f) {
        const float a = std::atan2(i_vspeed, i_hspeed) * 180.0f / kPi;
        direction = a <= 0.0f ? -a : 360.0f - a;
    } else {
        direction = i_vspeed > 0.0f ? 270.0f : (i_vspeed < 0.0f ? 90.0f : 0.0f);
    }
    // Snapping can lift a value just under 360 to 360 itself, so the reduction comes after it.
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
    // An unchanged component must not trigger the recalculation: writing 0 to an instance at rest
    // would otherwise lose the direction it still holds.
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

// Wrapped before it is stored. At speed 0 both components stay zero and only the direction is
// remembered.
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

// ---- motion_add, friction and gravity ----

void CInstance::AddMotion(float direction, float length)
{
    const float a = direction * kPi / 180.0f;
    i_hspeed = i_hspeed + std::cos(a) * length;
    i_vspeed = i_vspeed - length * std::sin(a);
    UpdateSpeedFromHV();
}

// Friction comes first, so it does not reduce the gravity added in the same call. It pulls the
// speed towards zero from either side and stops there: speed 0.3 with friction 0.5 gives 0, not
// -0.2. Going through SetSpeed keeps the direction even when the speed reaches 0.
void CInstance::ApplyFrictionGravity()
{
    const float f = i_friction, s = i_speed;
    if (f != 0.0f && s != 0.0f) {
        float n = s;
        if (s > 0.0f) {
            n = s - f;
            if (n < 0.0f)
                n = 0.0f;
        } else if (s < 0.0f) {
            n = s + f;
            if (n > 0.0f)
                n = 0.0f;
        }
        SetSpeed(n);
    }
    const float g = i_gravity;
    if (g != 0.0f) {
        const float a = i_gravitydir * kPi / 180.0f;
        i_hspeed = std::cos(a) * g + i_hspeed;
        i_vspeed = i_vspeed - g * std::sin(a);
        UpdateSpeedFromHV();
    }
}

// ---- paths ----

PathLink g_PathLink = {};

namespace {

// Without an installed link the length is -1, which StartPath and AdvancePath both treat as no
// usable path.
float PathLength(int32_t path) { return g_PathLink.length ? g_PathLink.length(path) : -1.0f; }

void PathPoint(int32_t path, float fraction, float* x, float* y)
{
    float speed = 100.0f;
    *x = *y = 0.0f;
    if (g_PathLink.position)
        g_PathLink.position(path, fraction, x, y, &speed);
}

float PathSpeedFactor(int32_t path, float fraction)
{
    float x = 0, y = 0, speed = 100.0f;
    if (g_PathLink.position)
        g_PathLink.position(path, fraction, &x, &y, &speed);
    return speed;
}

}  // namespace

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction)
{
    i_pathindex = path;
    if (path < 0)
        return;
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!(PathLength(path) > 0.0f)) {
        i_pathindex = -1;
        return;
    }
    i_pathspeed = speed;
    // A negative speed walks the path backwards, so it starts from the far end.
    const float start = speed >= 0.0f ? 0.0f : 1.0f;
    i_pathposition = start;
    i_pathpositionprevious = start;
    i_pathscale = scale;
    if (scale < 0.0f) {
        i_pathindex = -1;
        return;
    }
    i_pathorientation = orientation;
    i_pathend = endAction;
    if (relative) {
        i_pathxstart = i_x;
        i_pathystart = i_y;
        return;
    }
    float x, y;
    PathPoint(path, start, &x, &y);
    SetPosition(x, y);
    // The anchor is the place of fraction 0 even when the walk starts at 1, because AdvancePath
    // measures its offsets from that point.
    PathPoint(path, 0.0f, &i_pathxstart, &i_pathystart);
}

bool CInstance::AdvancePath()
{
    const int32_t path = i_pathindex;
    if (path < 0)
        return false;
    const float length = PathLength(path);
    if (!(length > 0.0f))
        return false;
    const float a = i_pathorientation * kPi / 180.0f;
    const float ca = std::cos(a), sa = std::sin(a);
    // The factor is a percentage of the path speed: with factor 100, scale 1, speed 4 and length
    // 200 the fraction advances by 0.02, and with factor 50 by 0.01.
    const float factor = PathSpeedFactor(path, i_pathposition);
    // A scale of 0, or any step that is no finite number, leaves the position where it is.
    const float moved = i_pathposition + (factor / (i_pathscale * 100.0f)) * i_pathspeed / length;
    if (std::isfinite(moved))
        i_pathposition = moved;

    bool ended = false;
    float& pos = i_pathposition;
    if (pos >= 1.0f || pos <= 0.0f) {
        ended = i_pathspeed != 0.0f;
        switch (i_pathend) {
        case 0:
            if (i_pathspeed < 0.0f) {
                pos = 0.0f;
                // Only the member is cleared; the local path still serves the final placement
                // below.
                i_pathindex = -1;
            } else if (i_pathspeed > 0.0f) {
                pos = 1.0f;
                i_pathindex = -1;
            }
            break;
        case 1:
            // The overshoot carries over: 1.02 becomes 0.02, and -0.02 becomes 0.98.
            pos = pos < 0.0f ? pos + 1.0f : pos - 1.0f;
            break;
        case 2: {
            float x0, y0, x1, y1;
            PathPoint(path, 0.0f, &x0, &y0);
            PathPoint(path, 1.0f, &x1, &y1);
            const float dx = x1 - x0, dy = y1 - y0;
            // The anchor shifts by the path's start-to-end vector, rotated and scaled, so the next
            // lap continues where this one finished. A path ending 100 to the right of its start,
            // at orientation 90, moves the anchor 100 upwards.
            const float ox = (dx * ca + dy * sa) * i_pathscale;
            const float oy = (dy * ca - dx * sa) * i_pathscale;
            if (pos < 0.0f) {
                i_pathxstart -= ox;
                i_pathystart -= oy;
                pos += 1.0f;
            } else {
                i_pathxstart += ox;
                i_pathystart += oy;
                pos -= 1.0f;
            }
            break;
        }
        case 3:
            if (pos < 0.0f) {
                pos = -pos;
                i_pathspeed = std::fabs(i_pathspeed);
            } else {
                // Reflects the overshoot, 1.02 becoming 0.98, and turns the walk backwards.
                pos = 2.0f - pos;
                i_pathspeed = -std::fabs(i_pathspeed);
            }
            break;
        default:
            pos = 1.0f;
            i_pathindex = -1;
            break;
        }
    }

    float px, py, x0, y0;
    PathPoint(path, pos, &px, &py);
    PathPoint(path, 0.0f, &x0, &y0);
    px -= x0;
    py -= y0;
    const float tx = (px * ca + py * sa) * i_pathscale + i_pathxstart;
    const float ty = (py * ca - px * sa) * i_pathscale + i_pathystart;
    // The order matters: the step is taken from the old position and sets the direction through
    // the components, then SetSpeed clears the components but keeps that direction, and only then
    // does the instance move.
    SetHSpeed(tx - i_x);
    SetVSpeed(ty - i_y);
    SetSpeed(0.0f);
    SetPosition(tx, ty);
    return ended;
}

// ---- the movement pass's entries ----

namespace {

void ApplyFrictionGravity(CInstance* instance) { instance->ApplyFrictionGravity(); }
bool AdvancePath(CInstance* instance) { return instance->AdvancePath(); }

}  // namespace

void Motion_Install()
{
    g_GameLoopHooks.applyFrictionGravity = ApplyFrictionGravity;
    g_GameLoopHooks.advancePath = AdvancePath;
    g_GameLoopHooks.handleOther = HandleOther;
}
