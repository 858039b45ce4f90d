// Actions of instances, sprites, alarms, time lines and rooms.
#include "builtins/actions/action_families.h"

#include <algorithm>
#include <cstdint>

#include "core/maths/random.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/run/running_event.h"
#include "world/instances/instance.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/rooms/room_table.h"
#include "world/run/run_commands.h"

namespace {

// Creates, changes and destroys instances, and sets their sprites, alarms, time lines and the
// current room. Handlers read their arguments, then either call a Command function or write
// straight to self, and those that write to self first return when it is null. Positions get the
// Action_RelX and Action_RelY offsets, while alarms and time line values add their own current
// value when Argument_Relative is set. That flag is shared state, so it has to be set before the
// action is called. ActionFns_RegisterInstances ties the handlers to their script names.
void F_CreateObject(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    Command_InstanceCreate(GetArgInt32(args, 0), GetArgFloat(args, 1) + Action_RelX(self),
                           GetArgFloat(args, 2) + Action_RelY(self));
}

void F_CreateObjectMotion(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // Only the position follows the relative flag; arguments 3 and 4 are passed on as given.
    Command_InstanceCreateMotion(GetArgInt32(args, 0), GetArgFloat(args, 1) + Action_RelX(self),
                                 GetArgFloat(args, 2) + Action_RelY(self), GetArgFloat(args, 3),
                                 GetArgFloat(args, 4));
}

// One of four objects drawn at random among those that exist; none existing creates nothing.
void F_CreateObjectRandom(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    int32_t objects[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        objects[i] = GetArgInt32(args, i);
        any = any || Object_Exists(objects[i]);
    }
    // This return also protects the draw below, which would never end if none of the four objects
    // existed.
    if (!any)
        return;
    // Slots are redrawn until one holds an existing object, so each filled slot is equally likely.
    // An object named twice counts twice: with slots 5, 5, 7 and one that does not exist, object 5
    // has two chances in three. The number of random draws varies from call to call.
    int32_t k = Random_Int(4);
    while (!Object_Exists(objects[k]))
        k = Random_Int(4);
    Command_InstanceCreateQuiet(objects[k], GetArgFloat(args, 4) + Action_RelX(self),
                                GetArgFloat(args, 5) + Action_RelY(self));
}

void F_ChangeObject(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        Command_InstanceChange(self, GetArgInt32(args, 0), GetArgBool(args, 1));
}

void F_KillObject(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    if (self != nullptr)
        Command_Destroy(self);
}

void F_KillPosition(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    Command_PositionDestroy(GetArgFloat(args, 0) + Action_RelX(self), GetArgFloat(args, 1) + Action_RelY(self));
}

void F_SetSprite(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    Command_InstanceSprite(self, GetArgInt32(args, 0));
    const float scale = GetArgFloat(args, 1);
    // A scale of 0 or less keeps the current scales; a positive one is used for both axes.
    if (scale > 0) {
        self->SetImageScaleX(scale);
        self->SetImageScaleY(scale);
    }
}

void F_SpriteSet(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    Command_InstanceSprite(self, GetArgInt32(args, 0));
    const float subimage = GetArgFloat(args, 1);
    // A negative subimage keeps the current frame, so a script can change the sprite without
    // restarting its animation. The speed below is written in either case.
    if (subimage >= 0)
        self->i_imageindex = subimage;
    self->i_imagespeed = GetArgFloat(args, 2);
}

void F_SpriteTransform(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    const float xscale = GetArgFloat(args, 0), yscale = GetArgFloat(args, 1);
    const int32_t mirror = GetArgInt32(args, 3);
    self->SetImageScaleX(xscale);
    self->SetImageScaleY(yscale);
    self->SetImageAngle(GetArgFloat(args, 2));
    // Mirror 1 flips x, 2 flips y, 3 flips both, and any other value flips neither. The flip
    // negates the scale given, not the one self had: scales 2 and 1 with mirror 3 end as -2 and
    // -1.
    if (mirror == 1 || mirror == 3)
        self->SetImageScaleX(-xscale);
    if (mirror == 2 || mirror == 3)
        self->SetImageScaleY(-yscale);
}

void F_SpriteColour(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    self->i_imageblend = GetArgInt32(args, 0);
    self->i_imagealpha = GetArgFloat(args, 1);
}

// A relative alarm adds to a running one; a stopped alarm (-1) takes the steps as given.
void F_SetAlarm(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The alarm number is argument 1 and the steps are argument 0. The number is checked against
    // the alarm count before GetAlarm or SetAlarm uses it.
    const int32_t alarm = GetArgInt32(args, 1);
    if (self == nullptr || alarm < 0 || alarm >= kInstanceAlarmCount)
        return;
    // The sum is made in 64 bits because two 32-bit values can overflow when added. The clamp then
    // brings it back in range: 2147483647 plus 10 is stored as 2147483647.
    int64_t steps = GetArgInt32(args, 0);
    const int32_t current = self->GetAlarm(alarm);
    // An alarm at 0 still counts as running here. With 30 steps given, a current value of 12 leads
    // to 42, while -1 leads to 30.
    if (Argument_Relative && current >= 0)
        steps += current;
    self->SetAlarm(alarm, int32_t(std::clamp<int64_t>(steps, INT32_MIN, INT32_MAX)));
}

void F_SetTimeline(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    self->i_timelineindex = GetArgInt32(args, 0);
    self->i_timelineposition = GetArgFloat(args, 1);
    // This action starts the time line at once; F_TimelineSet is the one that can set it up
    // paused.
    self->i_timelinerunning = true;
}

void F_SetTimelinePosition(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The position is not limited here, so a relative step can carry it below 0.
    if (self != nullptr)
        self->i_timelineposition = GetArgFloat(args, 0) + (Argument_Relative ? self->i_timelineposition : 0.0f);
}

void F_SetTimelineSpeed(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        self->i_timelinespeed = GetArgFloat(args, 0) + (Argument_Relative ? self->i_timelinespeed : 0.0f);
}

void F_TimelineSet(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self == nullptr)
        return;
    self->i_timelineindex = GetArgInt32(args, 0);
    self->i_timelineposition = GetArgFloat(args, 1);
    // The start argument is reversed: 0 means running, and anything else leaves the time line
    // paused. Looping needs exactly 1.
    self->i_timelinerunning = GetArgInt32(args, 2) == 0;
    self->i_timelineloop = GetArgInt32(args, 3) == 1;
}

void F_TimelineStart(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    // The position is left alone, so a paused time line goes on from where it was.
    if (self != nullptr)
        self->i_timelinerunning = true;
}

void F_TimelinePause(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    if (self != nullptr)
        self->i_timelinerunning = false;
}

void F_TimelineStop(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    if (self == nullptr)
        return;
    // Unlike a pause, a stop also rewinds to 0, so the next start plays from the beginning. The
    // time line index is kept.
    self->i_timelinerunning = false;
    self->i_timelineposition = 0;
}

void F_AnotherRoom(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) { Command_RoomGoto(GetArgInt32(args, 0)); }
void F_CurrentRoom(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomRestart(); }
void F_PreviousRoom(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomGotoPrevious(); }
void F_NextRoom(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomGotoNext(); }

void F_IfPreviousRoom(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    // Being in the first room is the only case that gives 0. A script can ask this before calling
    // action_previous_room.
    SetReal(*result, g_RunGlobals.room != Room_First() ? 1.0 : 0.0);
}

void F_IfNextRoom(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*result, g_RunGlobals.room != Room_Last() ? 1.0 : 0.0);
}

}  // namespace

void ActionFns_RegisterInstances()
{
    Function_Add("action_create_object", F_CreateObject, 3, 0);
    Function_Add("action_create_object_motion", F_CreateObjectMotion, 5, 0);
    Function_Add("action_create_object_random", F_CreateObjectRandom, 6, 0);
    Function_Add("action_change_object", F_ChangeObject, 2, 0);
    Function_Add("action_kill_object", F_KillObject, 0, 0);
    Function_Add("action_kill_position", F_KillPosition, 2, 0);
    Function_Add("action_set_sprite", F_SetSprite, 2, 0);
    Function_Add("action_sprite_set", F_SpriteSet, 3, 0);
    Function_Add("action_sprite_transform", F_SpriteTransform, 4, 0);
    // Both spellings of the name lead to the same handler, so a change to it affects both.
    Function_Add("action_sprite_color", F_SpriteColour, 2, 0);
    Function_Add("action_sprite_colour", F_SpriteColour, 2, 0);
    Function_Add("action_set_alarm", F_SetAlarm, 2, 0);
    Function_Add("action_set_timeline", F_SetTimeline, 2, 0);
    Function_Add("action_set_timeline_position", F_SetTimelinePosition, 1, 0);
    Function_Add("action_set_timeline_speed", F_SetTimelineSpeed, 1, 0);
    Function_Add("action_timeline_set", F_TimelineSet, 4, 0);
    Function_Add("action_timeline_start", F_TimelineStart, 0, 0);
    Function_Add("action_timeline_pause", F_TimelinePause, 0, 0);
    Function_Add("action_timeline_stop", F_TimelineStop, 0, 0);
    Function_Add("action_another_room", F_AnotherRoom, 1, 0);
    Function_Add("action_current_room", F_CurrentRoom, 0, 0);
    Function_Add("action_previous_room", F_PreviousRoom, 0, 0);
    Function_Add("action_next_room", F_NextRoom, 0, 0);
    Function_Add("action_if_previous_room", F_IfPreviousRoom, 0, 0);
    Function_Add("action_if_next_room", F_IfNextRoom, 0, 0);
}
