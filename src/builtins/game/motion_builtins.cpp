// Motion and placement built-ins of the "Game.." group: moving self to a random free place,
// testing places, snapping, wrapping and aiming self, moving it to or out of contact and
// bouncing it, setting and adding motion, distances from self's box, and starting and ending
// paths.
#include "builtins/game/game_families.h"

#include <cmath>

#include "core/maths/random.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/collision/collision_query.h"
#include "world/instances/instance.h"
#include "world/instances/iterator.h"
#include "world/instances/move_commands.h"
#include "world/rooms/room.h"

namespace {

// Stands for no distance at all: distance_to_object starts from it, so a target with no live
// instance other than self gives 1000000.
constexpr float kFar = 1000000.0f;

// To be called before each read of i_bbox, since a dirty box may still describe an earlier state
// of the instance. A box that is not dirty costs only the test.
void BoxUpToDate(CInstance* instance)
{
    if (instance->i_bboxdirty)
        instance->Compute_BoundingBox(true);
}

bool Live(const CInstance* instance) { return instance != nullptr && !instance->i_marked && !instance->i_deactivated; }

// The distance between two boxes; far when a is missing, is b, or is not live.
float BoxDistance(CInstance* a, CInstance* b)
{
    // The check a == b keeps self out of its own search: without it, a target that includes self
    // would give 0. b is not tested, so it must be a real instance.
    if (a == nullptr || a == b || !Live(a))
        return kFar;
    BoxUpToDate(a);
    BoxUpToDate(b);
    const BoundingBox& p = a->i_bbox;
    const BoundingBox& q = b->i_bbox;
    // On each axis the gap is taken between the facing edges, and stays 0 where the boxes overlap
    // or touch. With p.right 10 and q.left 16, dx is -6; the sign is lost in the square, so with a
    // dy of 8 the distance is 10.
    float dx = 0.0f, dy = 0.0f;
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

// Either the sprite or the mask is enough; the mask is asked only when the sprite gives no
// collision info. The info itself is dropped, as only the yes or no matters here.
bool HasShape(const CInstance* self)
{
    SpriteCollisionInfo info;
    return Sprite_CollisionInfo(self->i_spriteindex, &info) || Sprite_CollisionInfo(self->i_maskindex, &info);
}

// Up to 100 tries at random places where self's box stays in the room, snapped down to the
// grid; a range of no width takes its start.
void F_MoveRandom(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const CRoom* room = g_CurrentRoom;
    if (room == nullptr)
        return;
    const int32_t hsnap = GetArgInt32(args, 0), vsnap = GetArgInt32(args, 1);
    // Without a shape the whole room is the range, and only the position itself is kept inside it.
    float xmin = 0, ymin = 0, xmax = float(room->width), ymax = float(room->height);
    if (HasShape(self)) {
        BoxUpToDate(self);
        const BoundingBox& b = self->i_bbox;
        // The range is that of the position, not of the box, so the offsets from position to box
        // edges are taken off. With i_x 100, a box from 84 to 116 and a room 640 wide, xmin is 16
        // and xmax 624: there the box touches 0 and 640.
        xmin = std::nearbyint(self->i_x - float(b.left));
        xmax = std::nearbyint(float(room->width) + self->i_x - float(b.right));
        ymin = std::nearbyint(self->i_y - float(b.top));
        ymax = std::nearbyint(float(room->height) + self->i_y - float(b.bottom));
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The width of the range is cut to a whole number before the draw, so the fraction of a
        // range is dropped rather than rounded up.
        float cx = xmin + float(Random_Int(TruncToInt32(double(xmax - xmin))));
        float cy = ymin + float(Random_Int(TruncToInt32(double(ymax - ymin))));
        // The grid starts at 0, not at xmin: with hsnap 32, a cx of 100 becomes 96. A snap below 1
        // leaves the coordinate as drawn, which also keeps zero out of the division.
        if (hsnap >= 1)
            cx = float(hsnap) * std::floor(cx / float(hsnap));
        if (vsnap >= 1)
            cy = float(vsnap) * std::floor(cy / float(vsnap));
        // The test comes after the snapping, so the place tested is exactly the one taken. When
        // all 100 tries fail, self stays where it is.
        if (Command_PlaceFree(self, cx, cy)) {
            self->SetPosition(cx, cy);
            return;
        }
    }
}

void F_PlaceFree(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, Command_PlaceFree(self, GetArgFloat(args, 0), GetArgFloat(args, 1)) ? 1.0 : 0.0);
}

void F_PlaceEmpty(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, Command_PlaceEmpty(self, GetArgFloat(args, 0), GetArgFloat(args, 1)) ? 1.0 : 0.0);
}

void F_PlaceMeeting(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    int32_t target = GetArgInt32(args, 2);
    // Command_PlaceMeeting is given self but not other, so the self and other targets are turned
    // into plain instance ids first. When the instance is missing, the target goes on unchanged.
    if (target == kTargetSelf && self != nullptr)
        target = self->i_id;
    else if (target == kTargetOther && other != nullptr)
        target = other->i_id;
    // A target of noone answers false without asking for a collision, and the coordinates are then
    // not read either.
    const bool meets = target != kTargetNoone &&
                       Command_PlaceMeeting(self, GetArgFloat(args, 0), GetArgFloat(args, 1), target);
    SetReal(*result, meets ? 1.0 : 0.0);
}

void F_PlaceSnapped(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const double hsnap = GetArgReal(args, 0), vsnap = GetArgReal(args, 1);
    // Tells whether v is 0.001 or more away from the nearest multiple of snap. With snap 16,
    // 48.0005 is 0.0005 from 48 and counts as snapped, while 50 is 2 away and does not. A snap of
    // 0 or less puts no condition on its axis, so two such snaps give 1.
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

// move_contact: to contact with solid instances when free where self stands, else out of them.
void F_MoveContact(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const float direction = GetArgFloat(args, 0);
    // The place where self stands now decides the way: free, it moves until contact; not free, it
    // moves out. Both calls pass -1 where the forms below pass the script's argument 1, and false
    // for All, as the solid forms do.
    if (Command_PlaceFree(self, self->i_x, self->i_y))
        Command_MoveContact(self, direction, -1.0f, false);
    else
        Command_MoveOutside(self, direction, -1.0f, false);
}

// All is fixed at registration: one body serves the solid built-in with false and the all built-in
// with true, and the two cannot drift apart. The next two templates work the same way.
template <bool All>
void F_MoveContactTo(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    Command_MoveContact(self, GetArgFloat(args, 0), GetArgFloat(args, 1), All);
}

template <bool All>
void F_MoveOutside(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    Command_MoveOutside(self, GetArgFloat(args, 0), GetArgFloat(args, 1), All);
}

template <bool All>
void F_MoveBounce(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    Command_MoveBounce(self, GetArgBool(args, 0), All);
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
        // The jump is the room's width plus both margins. With a width of 640 and a margin of 32,
        // an x of -40 goes to 664, still short of the right limit of 672, so the second test does
        // not send it straight back.
        if (self->i_x < -margin)
            self->SetPosition(self->i_x + w + 2.0f * margin, self->i_y);
        if (self->i_x > w + margin)
            self->SetPosition(self->i_x - w - 2.0f * margin, self->i_y);
    }
    // i_x is read again in this half, so a position that has just wrapped sideways keeps its new x
    // when it also wraps vertically.
    if (vertical) {
        const float h = float(room->height);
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
    // The offset runs from the nearest edge and is 0 between the edges: with a box from 10 to 20,
    // an x of 25 gives 5, an x of 4 gives -6 and an x of 15 gives 0. A point inside the box is
    // thus at distance 0.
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
        it.Next();
        // Takes the smallest box distance over the live instances. Self may be among them, but
        // BoxDistance answers kFar for it, which cannot lower best.
        if (Live(instance))
            best = std::fmin(best, BoxDistance(instance, self));
    }
    SetReal(*result, double(best));
}

void F_PathStart(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The script's order is path, speed, end action, absolute. StartPath takes the end action last
    // and the opposite of the absolute flag, so argument 3 is negated and arguments 2 and 3 change
    // places.
    self->StartPath(GetArgInt32(args, 0), GetArgFloat(args, 1), 1.0f, 0.0f, !GetArgBool(args, 3), GetArgInt32(args, 2));
}

void F_PathEnd(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue*)
{
    // A path index of -1 with speed 0 goes through the same StartPath, so ending a path has no
    // separate route.
    self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

}  // namespace

void GameFns_RegisterMotion()
{
    Function_Add("move_random", F_MoveRandom, 2, 0);
    Function_Add("place_free", F_PlaceFree, 2, 0);
    Function_Add("place_empty", F_PlaceEmpty, 2, 0);
    Function_Add("place_meeting", F_PlaceMeeting, 3, 0);
    Function_Add("place_snapped", F_PlaceSnapped, 2, 0);
    Function_Add("move_snap", F_MoveSnap, 2, 0);
    Function_Add("move_towards_point", F_MoveTowardsPoint, 3, 0);
    Function_Add("move_contact", F_MoveContact, 1, 0);
    Function_Add("move_contact_solid", F_MoveContactTo<false>, 2, 0);
    Function_Add("move_contact_all", F_MoveContactTo<true>, 2, 0);
    Function_Add("move_outside_solid", F_MoveOutside<false>, 2, 0);
    Function_Add("move_outside_all", F_MoveOutside<true>, 2, 0);
    // move_bounce and move_bounce_solid are two names for the same instantiation; only
    // move_bounce_all passes true.
    Function_Add("move_bounce", F_MoveBounce<false>, 1, 0);
    Function_Add("move_bounce_solid", F_MoveBounce<false>, 1, 0);
    Function_Add("move_bounce_all", F_MoveBounce<true>, 1, 0);
    Function_Add("move_wrap", F_MoveWrap, 3, 0);
    Function_Add("motion_set", F_MotionSet, 2, 0);
    Function_Add("motion_add", F_MotionAdd, 2, 0);
    Function_Add("distance_to_point", F_DistanceToPoint, 2, 0);
    Function_Add("distance_to_object", F_DistanceToObject, 1, 0);
    Function_Add("path_start", F_PathStart, 4, 0);
    Function_Add("path_end", F_PathEnd, 0, 0);
}
