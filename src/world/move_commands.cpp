// The stepwise movement commands.
#include "world/move_commands.h"

#include <cmath>

#include "vm/builtin_globals_link.h"
#include "world/instance.h"
#include "world/room.h"

// Moves an instance to a grid, around the room's edges or towards a point. Snap and wrap compute a
// position and hand it to SetPosition; the third changes only speeds.
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    float x = self->i_x, y = self->i_y;
    // lrint rounds halves to even by default: with a step of 16, both 24 (1.5) and 40 (2.5) land
    // on 32.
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
        // Wraps only when moving outwards: in a room 640 wide with w = 32, x = 642 becomes -30.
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
    // The offsets set the direction first; SetSpeed comes last to replace their length.
    self->SetHSpeed(x - self->i_x);
    self->SetVSpeed(y - self->i_y);
    self->SetSpeed(speed);
}

