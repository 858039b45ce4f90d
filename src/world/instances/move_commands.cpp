// The stepwise movement commands.
#include "world/instances/move_commands.h"

#include <cmath>

#include "vm/links/builtin_globals_link.h"
#include "world/collision/collision_query.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"

namespace {

constexpr float kPi = 3.1415927f;

// True means self would be clear at (x, y).
bool Free(CInstance* self, float x, float y, bool all)
{
    return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// A maximum that rounds to 0, such as 0.4, gives no steps at all, unlike 0 itself, which gives
// 1,000.
int32_t Steps(float maximum)
{
    // Written as a negated test so that a NaN maximum also lands here.
    if (!(maximum > 0.0f))
        return 1000;
    const float rounded = std::nearbyint(maximum);
    // From this float upwards the count is capped, because converting a float beyond the int32
    // range is undefined.
    return rounded < 2147483520.0f ? int32_t(rounded) : INT32_MAX;
}

}  // namespace

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    float x = self->i_x, y = self->i_y;
    // With hsnap 16, x 37 gives 37 / 16 = 2.31, rounded to 2, so 32. A step of zero or less leaves
    // its axis alone and avoids the division.
    if (hsnap > 0.0f)
        x = float(std::lrint(x / hsnap)) * hsnap;
    if (vsnap > 0.0f)
        y = float(std::lrint(y / vsnap)) * vsnap;
    self->SetPosition(x, y);
}

void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical)
{
    const CRoom* room = g_CurrentRoom;
    if (room == nullptr)
        return;
    int32_t size[4] = {0, 0, 0, 0};
    float w = 0.0f, h = 0.0f;
    if (g_BuiltinVarLink.spriteSize && g_BuiltinVarLink.spriteSize(self->i_spriteindex, &size[0], &size[1], &size[2], &size[3])) {
        w = float(size[0]) * self->i_imagescalex;
        h = float(size[1]) * self->i_imagescaley;
    }
    const float W = float(room->width), H = float(room->height);
    float x = self->i_x, y = self->i_y;
    if (horizontal) {
        // The speed's sign must match the edge. In a 640 wide room with a 32 wide sprite, x = 640
        // moving right becomes -32, and the rightward speed keeps that negative x from being
        // wrapped straight back.
        if (self->i_hspeed < 0.0f && x < 0.0f)
            x = x + W + w;
        else if (self->i_hspeed > 0.0f && x >= W)
            x = x - W - w;
    }
    if (vertical) {
        if (self->i_vspeed < 0.0f && y < 0.0f)
            y = y + H + h;
        else if (self->i_vspeed > 0.0f && y >= H)
            y = y - H - h;
    }
    if (x != self->i_x || y != self->i_y)
        self->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    // The offset to the point goes in as the velocity to give the heading; speed comes last
    // because it replaces that length.
    self->SetHSpeed(x - self->i_x);
    self->SetVSpeed(y - self->i_y);
    self->SetSpeed(speed);
}

void Command_MoveContact(CInstance* self, float direction, float maximum, bool all)
{
    const int32_t steps = Steps(maximum);
    const float d = direction * kPi / 180.0f;
    // Room y grows downwards, so the sine is negated: direction 90 gives dy = -1.
    const float dx = std::cos(d), dy = -std::sin(d);
    if (!Free(self, self->i_x, self->i_y, all))
        return;
    for (int32_t i = 0; i < steps; ++i) {
        const float x = self->i_x + dx, y = self->i_y + dy;
        // The next position is tested before the move, so self stops at the last free one.
        if (!Free(self, x, y, all))
            return;
        self->SetPosition(x, y);
    }
}

void Command_MoveOutside(CInstance* self, float direction, float maximum, bool all)
{
    const int32_t steps = Steps(maximum);
    const float d = direction * kPi / 180.0f;
    const float dx = std::cos(d), dy = -std::sin(d);
    for (int32_t i = 0; i < steps && !Free(self, self->i_x, self->i_y, all); ++i)
        self->SetPosition(self->i_x + dx, self->i_y + dy);
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all)
{
    bool stuck = false;
    if (!Free(self, self->i_x, self->i_y, all)) {
        self->SetPosition(self->i_xprevious, self->i_yprevious);
        stuck = true;
    }
    // Read after the possible step back, so every probe below starts from the restored position.
    const float x = self->i_x, y = self->i_y;
    if (advanced) {
        const float speed = self->i_speed;
        const float d = float(std::lrint(self->i_direction / 10.0f)) * 10.0f;
        auto freeAt = [&](float degrees) {
            const float a = degrees * kPi / 180.0f;
            return Free(self, x + speed * std::cos(a), y - speed * std::sin(a), all);
        };
        float e = d;
        for (int i = 1; i <= 35; ++i) {
            // Sweeps down in tens for the first free heading; the second loop sweeps up.
            e = d - 10.0f * float(i);
            if (freeAt(e))
                break;
            stuck = true;
        }
        float f = d;
        for (int i = 1; i <= 35; ++i) {
            f = d + 10.0f * float(i);
            if (freeAt(f)) {
                // Not stuck and free on both sides at 10 degrees: nothing to bounce off, the
                // direction stays.
                if (!stuck)
                    return;
                break;
            }
            stuck = true;
        }
        // Mirrors the heading in the surface between the two free angles. Heading 50 into a wall
        // on the right, with e = -90 and f = 90, gives -90 + 90 + 180 - 50 = 130.
        self->SetDirection(e + f + 180.0f - d);
        return;
    }
    const bool h = Free(self, x + self->i_hspeed, y, all);
    const bool v = Free(self, x, y + self->i_vspeed, all);
    const bool b = Free(self, x + self->i_hspeed, y + self->i_vspeed, all);
    // Blocked on both axes, or only on the diagonal as at a corner: reverse fully. If all three
    // probes are free, no branch runs.
    if ((!h && !v) || (h && v && !b)) {
        self->SetHSpeed(-self->i_hspeed);
        self->SetVSpeed(-self->i_vspeed);
    } else if (v && !h) {
        self->SetHSpeed(-self->i_hspeed);
    } else if (h && !v) {
        self->SetVSpeed(-self->i_vspeed);
    }
}
