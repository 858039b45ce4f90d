// Actions of the relative flag, motion and paths.
#include "builtins/actions/action_families.h"

#include <cmath>
#include <cstring>

#include "assets/sprite_table.h"
#include "core/maths/random.h"
#include "script/value.h"
#include "sim/motion/motion_planner.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/run/running_event.h"
#include "world/collision/collision_query.h"
#include "world/instances/instance.h"
#include "world/instances/move_commands.h"
#include "world/rooms/room.h"

namespace {

// The target of the planning steps: every solid instance, or every instance with all.
constexpr int32_t kPlanAllInstances = -3;

// Sets the flag that the relative actions read through Argument_Relative, and that other handlers
// meet through Action_RelX and Action_RelY. None of the handlers here clears it, so a script has
// to set it before an action that depends on it.
void F_SetRelative(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Argument_Relative = GetArgBool(args, 0);
}

// The nine keypad characters read from the bottom row; 4 (the centre) stops.
constexpr float kKeypadDirection[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
// The stop has to be known by its index, not by its angle, because index 5 also holds 0 and there
// it is a real direction.
constexpr int kKeypadStop = 4;

void F_Move(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    const char* directions = GetArgString(args, 0);
    // The length must be exactly nine, since the search and the random pick below index nine
    // characters.
    if (directions == nullptr || std::strlen(directions) != 9) {
        ReportScriptError("Wrong argument to action_move().", false);
        return;
    }
    // With no direction marked, self keeps its speed and direction. This also ensures that the
    // random pick below can end.
    if (std::memchr(directions, '1', 9) == nullptr)
        return;
    float speed = GetArgFloat(args, 1);
    if (Argument_Relative)
        speed += self->i_speed;
    self->SetSpeed(speed);
    // Characters are drawn until a marked one comes up, which makes the marked directions equally
    // likely. For "100000001" the pick is index 0 or 8, so self heads at 225 or 45 degrees.
    int32_t k = Random_Int(9);
    while (directions[k] != '1')
        k = Random_Int(9);
    if (k == kKeypadStop) {
        // Choosing the centre overrides the speed set above, even when that speed was relative.
        self->SetDirection(0);
        self->SetSpeed(0);
    } else {
        self->SetDirection(kKeypadDirection[k]);
    }
}

void F_SetMotion(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    const float direction = GetArgFloat(args, 0), speed = GetArgFloat(args, 1);
    // A relative motion is added to the current one by AddMotion; otherwise direction and speed
    // are both replaced.
    if (Argument_Relative) {
        self->AddMotion(direction, speed);
    } else {
        self->SetDirection(direction);
        self->SetSpeed(speed);
    }
}

void F_SetHSpeed(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The relative case adds to the current horizontal speed: 2 given on top of 3 sets 5.
    if (self != nullptr)
        self->SetHSpeed(GetArgFloat(args, 0) + (Argument_Relative ? self->i_hspeed : 0.0f));
}

void F_SetVSpeed(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        self->SetVSpeed(GetArgFloat(args, 0) + (Argument_Relative ? self->i_vspeed : 0.0f));
}

// Direction and gravity are written as they are: the direction is not wrapped.
void F_SetGravity(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    const float direction = GetArgFloat(args, 0), gravity = GetArgFloat(args, 1);
    // With the flag set, both values are added to the current ones. A direction of 20 on top of
    // 350 is stored as 370.
    self->i_gravitydir = direction + (Argument_Relative ? self->i_gravitydir : 0.0f);
    self->i_gravity = gravity + (Argument_Relative ? self->i_gravity : 0.0f);
}

void F_SetFriction(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        self->i_friction = GetArgFloat(args, 0) + (Argument_Relative ? self->i_friction : 0.0f);
}

void F_MovePoint(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The relative flag shifts the target point only; argument 2, the speed, is used as given.
    if (self != nullptr)
        Command_MoveTowardsPoint(self, GetArgFloat(args, 0) + Action_RelX(self),
                                 GetArgFloat(args, 1) + Action_RelY(self), GetArgFloat(args, 2));
}

void F_MoveTo(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        self->SetPosition(GetArgFloat(args, 0) + Action_RelX(self), GetArgFloat(args, 1) + Action_RelY(self));
}

void F_MoveStart(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    if (self != nullptr)
        self->SetPosition(self->i_xstart, self->i_ystart);
}

// A random start within a range; a range of no width (or less) takes its start.
float RandomIn(float start, float range)
{
    // The range is cut to a whole number before the draw, so the result is the start plus a whole
    // offset. With start 16 and range 100.7, Random_Int gets 100, and any fraction in the start is
    // kept.
    return range > 0 ? start + float(Random_Int(TruncToInt32(double(range)))) : start;
}

// Up to 99 tries at random places where self's box stays in the room, snapped down to the grid.
void F_MoveRandom(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const CRoom* room = g_CurrentRoom;
    if (self == nullptr || room == nullptr)
        return;
    const int32_t hsnap = GetArgInt32(args, 0), vsnap = GetArgInt32(args, 1);
    // With neither a sprite nor a mask there is no box to fit, so self's position itself may fall
    // anywhere in the room.
    float left = 0, top = 0, right = float(room->width), bottom = float(room->height);
    if (Sprite_Exists(self->i_spriteindex) || Sprite_Exists(self->i_maskindex)) {
        // The limits below are worked out from the box, so a stale one must be recomputed first.
        if (self->i_bboxdirty)
            self->Compute_BoundingBox(true);
        const BoundingBox& box = self->i_bbox;
        // The limits are for self's position, not for its box, so they allow for how far the box
        // reaches on each side. With x 100, a box from 84 to 116 and a room 640 wide, left is 16
        // and right is 624.
        left = std::nearbyint(self->i_x - float(box.left));
        right = std::nearbyint(float(room->width) + self->i_x - float(box.right));
        top = std::nearbyint(self->i_y - float(box.top));
        bottom = std::nearbyint(float(room->height) + self->i_y - float(box.bottom));
    }
    // The fixed number of tries keeps a crowded room from looping forever. If none of the places
    // is free, self stays where it is.
    for (int attempt = 0; attempt < 99; ++attempt) {
        float x = RandomIn(left, right - left), y = RandomIn(top, bottom - top);
        // Snap sizes below 1 turn snapping off for that axis, which also avoids dividing by zero.
        // With a snap of 32, an x of 70 becomes 64.
        if (hsnap >= 1)
            x = float(hsnap) * std::floor(x / float(hsnap));
        if (vsnap >= 1)
            y = float(vsnap) * std::floor(y / float(vsnap));
        // The test comes after snapping, so the place that is checked is exactly the one self is
        // moved to.
        if (Command_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

void F_Snap(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        Command_MoveSnap(self, GetArgFloat(args, 0), GetArgFloat(args, 1));
}

void F_Wrap(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const int32_t which = GetArgInt32(args, 0);
    // Value 0 wraps horizontally, 1 vertically and 2 both ways. Any other value passes false for
    // both.
    if (self != nullptr)
        Command_MoveWrap(self, which == 0 || which == 2, which == 1 || which == 2);
}

void F_ReverseX(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    // Only the horizontal part changes sign, so 4 becomes -4 and the vertical speed is not part of
    // the call.
    if (self != nullptr)
        self->SetHSpeed(-self->i_hspeed);
}

void F_ReverseY(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    if (self != nullptr)
        self->SetVSpeed(-self->i_vspeed);
}

void F_MoveContact(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        Command_MoveContact(self, GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgBool(args, 2));
}

void F_Bounce(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        Command_MoveBounce(self, GetArgBool(args, 0), GetArgBool(args, 1));
}

void F_Path(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The last two script arguments change places on the way. Argument 3 is also negated, so a
    // true value is passed to StartPath as false, and argument 2 goes last.
    if (self != nullptr)
        self->StartPath(GetArgInt32(args, 0), GetArgFloat(args, 1), 1.0f, 0.0f, !GetArgBool(args, 3),
                        GetArgInt32(args, 2));
}

void F_PathEnd(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    // A path is ended through the same call that starts one, with index -1 and speed 0 in place of
    // a real path.
    if (self != nullptr)
        self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

void F_PathPosition(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The sum is not limited here: 0.3 added to a position of 0.9 hands 1.2 to SetPathPosition.
    if (self != nullptr)
        self->SetPathPosition(GetArgFloat(args, 0) + (Argument_Relative ? self->i_pathposition : 0.0f));
}

void F_PathSpeed(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        self->SetPathSpeed(GetArgFloat(args, 0) + (Argument_Relative ? self->i_pathspeed : 0.0f));
}

void F_LinearStep(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // With no self there is nothing to move, and the result is left as the caller prepared it.
    if (self == nullptr)
        return;
    // The target point follows the relative flag, but the step size in argument 2 does not.
    // Argument 3 decides whether all instances count as obstacles or just the solid ones.
    const bool reached = Motion_LinearStep(self, GetArgFloat(args, 0) + Action_RelX(self),
                                           GetArgFloat(args, 1) + Action_RelY(self), GetArgFloat(args, 2),
                                           kPlanAllInstances, GetArgBool(args, 3));
    SetReal(*result, reached ? 1.0 : 0.0);
}

void F_PotentialStep(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    // This works like F_LinearStep but calls the potential planner, and reads the last argument as
    // a whole number that must be above 0, so -1 counts as false.
    const bool reached = Motion_PotentialStep(self, GetArgFloat(args, 0) + Action_RelX(self),
                                              GetArgFloat(args, 1) + Action_RelY(self), GetArgFloat(args, 2),
                                              kPlanAllInstances, GetArgInt32(args, 3) > 0);
    SetReal(*result, reached ? 1.0 : 0.0);
}

}  // namespace

void ActionFns_RegisterMotion()
{
    // Each count must match what its handler reads; F_Path reads args[0] to args[3], so
    // action_path is registered with 4.
    Function_Add("action_set_relative", F_SetRelative, 1, 0);
    Function_Add("action_move", F_Move, 2, 0);
    Function_Add("action_set_motion", F_SetMotion, 2, 0);
    Function_Add("action_set_hspeed", F_SetHSpeed, 1, 0);
    Function_Add("action_set_vspeed", F_SetVSpeed, 1, 0);
    Function_Add("action_set_gravity", F_SetGravity, 2, 0);
    Function_Add("action_set_friction", F_SetFriction, 1, 0);
    Function_Add("action_move_point", F_MovePoint, 3, 0);
    Function_Add("action_move_to", F_MoveTo, 2, 0);
    Function_Add("action_move_start", F_MoveStart, 0, 0);
    Function_Add("action_move_random", F_MoveRandom, 2, 0);
    Function_Add("action_snap", F_Snap, 2, 0);
    Function_Add("action_wrap", F_Wrap, 1, 0);
    Function_Add("action_reverse_xdir", F_ReverseX, 0, 0);
    Function_Add("action_reverse_ydir", F_ReverseY, 0, 0);
    Function_Add("action_move_contact", F_MoveContact, 3, 0);
    Function_Add("action_bounce", F_Bounce, 2, 0);
    Function_Add("action_path", F_Path, 4, 0);
    Function_Add("action_path_end", F_PathEnd, 0, 0);
    Function_Add("action_path_position", F_PathPosition, 1, 0);
    Function_Add("action_path_speed", F_PathSpeed, 1, 0);
    Function_Add("action_linear_step", F_LinearStep, 4, 0);
    Function_Add("action_potential_step", F_PotentialStep, 4, 0);
}
