// Motion and placement built-ins of the "Game.." group: snapping, wrapping and aiming self,
// setting and adding motion, distances from self's box, and starting and ending paths.
#include "builtins/game_families.h"

#include <cmath>

#include "script/value.h"
#include "vm/arg_getters.h"
#include "vm/builtin_table.h"
#include "world/instance.h"
#include "world/iterator.h"
#include "world/move_commands.h"
#include "world/room.h"

namespace {

// Doubles as the "nothing found" answer and as a ceiling: F_DistanceToObject starts its minimum
// here, so a larger distance is reported as 1,000,000.
constexpr float kFar = 1000000.0f;

// The box is recomputed only when marked dirty, so call this before reading i_bbox; otherwise the
// edges may belong to an earlier state of the instance.
void BoxUpToDate(CInstance* instance)
{
    if (instance->i_bboxdirty)
        instance->Compute_BoundingBox(true);
}

bool Live(const CInstance* instance) { return instance != nullptr && !instance->i_marked && !instance->i_deactivated; }

// The distance between two boxes; far when a is missing, is b, or is not live.
float BoxDistance(CInstance* a, CInstance* b)
{
    // Self can be among the instances its own search visits; answering far for a == b keeps it
    // from winning with distance 0. b is not checked, so the caller must pass a non-null one.
    if (a == nullptr || a == b || !Live(a))
        return kFar;
    BoxUpToDate(a);
    BoxUpToDate(b);
    const BoundingBox& p = a->i_bbox;
    const BoundingBox& q = b->i_bbox;
    float dx = 0.0f, dy = 0.0f;
    // On each axis the gap stays 0 while the boxes overlap or touch. The sign does not matter,
    // since it is squared: p.right 10 and q.left 25 give dx -15, and with a dy of 20 the distance
    // is 25.
    if (p.right < q.left)
        dx = float(p.right - q.left);
    else if (q.right < p.left)
        dx = float(p.left - q.right);
    if (p.bottom < q.top)
        dy = float(p.bottom - q.top);
    else if (q.bottom < p.top)
        dy = float(p.top - q.bottom);
    return std::sqrt(dx * dx + dy * dy);
}

void F_PlaceSnapped(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const double hsnap = GetArgReal(args, 0), vsnap = GetArgReal(args, 1);
    // True when v lies 0.001 or more from the nearest multiple of snap: 33 with snap 16 rounds to
    // 2 steps, 32, and is off by 1. A snap of 0 or below leaves that axis untested, which also
    // avoids dividing by zero.
    auto off = [](double v, double snap) {
        return snap > 0 && std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001;
    };
    SetReal(*result, off(self->i_x, hsnap) || off(self->i_y, vsnap) ? 0.0 : 1.0);
}

void F_MoveSnap(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    Command_MoveSnap(self, GetArgFloat(args, 0), GetArgFloat(args, 1));
}

void F_MoveTowardsPoint(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    Command_MoveTowardsPoint(self, GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2));
}

void F_MoveWrap(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const CRoom* room = g_CurrentRoom;
    if (room == nullptr)
        return;
    const bool horizontal = GetArgBool(args, 0), vertical = GetArgBool(args, 1);
    const float margin = GetArgFloat(args, 2);
    if (horizontal) {
        const float w = float(room->width);
        // The shift is the room's width plus both margins, so an instance leaving one side lands
        // just inside the other limit. With width 640 and margin 16, x -20 becomes 652, still
        // under 656, so the next test does not send it back. Each call shifts by one span at most.
        if (self->i_x < -margin)
            self->SetPosition(self->i_x + w + 2.0f * margin, self->i_y);
        if (self->i_x > w + margin)
            self->SetPosition(self->i_x - w - 2.0f * margin, self->i_y);
    }
    if (vertical) {
        const float h = float(room->height);
        // i_x is read afresh here, so a horizontal wrap made just above is kept.
        if (self->i_y < -margin)
            self->SetPosition(self->i_x, self->i_y + h + 2.0f * margin);
        if (self->i_y > h + margin)
            self->SetPosition(self->i_x, self->i_y - h - 2.0f * margin);
    }
}

void F_MotionSet(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    self->SetDirection(GetArgFloat(args, 0));
    self->SetSpeed(GetArgFloat(args, 1));
}

void F_MotionAdd(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    self->AddMotion(GetArgFloat(args, 0), GetArgFloat(args, 1));
}

void F_DistanceToPoint(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const double x = GetArgReal(args, 0), y = GetArgReal(args, 1);
    BoxUpToDate(self);
    const BoundingBox& b = self->i_bbox;
    // Signed overshoot past the nearer edge, 0 between the edges; a point inside the box is
    // therefore at distance 0.
    const double dx = x < b.left ? x - b.left : (x > b.right ? x - b.right : 0.0);
    const double dy = y < b.top ? y - b.top : (y > b.bottom ? y - b.bottom : 0.0);
    SetReal(*result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    float best = kFar;
    InstanceIterator it;
    it.Init(GetArgInt32(args, 0), self, other, false);
    for (CInstance* instance = it.Current(); instance != nullptr; instance = it.Current()) {
        // Stepping on before the instance is used lets the loop header simply read Current again.
        it.Next();
        if (Live(instance))
            best = std::fmin(best, BoxDistance(instance, self));
    }
    SetReal(*result, double(best));
}

void F_PathStart(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // Script arguments 2 and 3 change places on the way, and the last one is inverted.
    self->StartPath(GetArgInt32(args, 0), GetArgFloat(args, 1), 1.0f, 0.0f, !GetArgBool(args, 3), GetArgInt32(args, 2));
}

void F_PathEnd(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

}  // namespace

void GameFns_RegisterMotion()
{
    // The number after each handler covers the highest argument it reads, 4 for path_start's
    // args[0] to args[3]. The handlers ignore the count they are passed, so keep the two in step.
    Function_Add("place_snapped", F_PlaceSnapped, 2, 0);
    Function_Add("move_snap", F_MoveSnap, 2, 0);
    Function_Add("move_towards_point", F_MoveTowardsPoint, 3, 0);
    Function_Add("move_wrap", F_MoveWrap, 3, 0);
    Function_Add("motion_set", F_MotionSet, 2, 0);
    Function_Add("motion_add", F_MotionAdd, 2, 0);
    Function_Add("distance_to_point", F_DistanceToPoint, 2, 0);
    Function_Add("distance_to_object", F_DistanceToObject, 1, 0);
    Function_Add("path_start", F_PathStart, 4, 0);
    Function_Add("path_end", F_PathEnd, 0, 0);
}
