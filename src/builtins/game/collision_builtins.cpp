// Collision and position queries of the "Game.." group: which instance meets a point, a
// rectangle, a circle, an ellipse or a segment, or which self would meet elsewhere; the _list
// forms append the ids of every instance found to a ds_list, nearest-first when asked; the
// position built-ins test, destroy or change the instances under a point.
#include "builtins/game/game_families.h"

#include <algorithm>

#include "data/ds_tables.h"
#include "data/ds_sequences.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/collision/collision_query.h"
#include "world/instances/instance.h"
#include "world/instances/iterator.h"
#include "world/run/run_commands.h"

namespace {

// What the ordered append sorts in place of the instances: the id to store and the squared
// distance that ranks it.
struct SortRecord {
    int32_t id;
    float distance;
};

// Turns a query's answer into the script result. Finding nothing still writes a value,
// kTargetNoone as a real, so a script can compare the result directly.
void ResultId(ScriptValue* result, const CInstance* found)
{
    SetReal(*result, found != nullptr ? double(found->i_id) : double(kTargetNoone));
}

// Appends the ids found, in the order found or nearest-first from (rx, ry) by the instances'
// positions; the list keeps what it held.
void CollisionList_AppendSorted(const CollisionHits& hits, CDS_List* list, float rx, float ry, bool ordered)
{
    // With no hits the list is left exactly as it was.
    if (hits.count == 0)
        return;
    ScriptValue v = {};
    if (!ordered) {
        for (int i = 0; i < hits.count; ++i) {
            SetReal(v, double(hits.items[i]->i_id));
            list->Add(v);
        }
        return;
    }
    // The hits are copied into records first, so the distance is worked out once per instance
    // rather than at each comparison.
    List<SortRecord> records;
    for (int i = 0; i < hits.count; ++i) {
        // Squared distances rank the same as true ones, so no square root is taken. From (10, 10),
        // an instance at (13, 14) gets 9 + 16 = 25 and one at (10, 16) gets 36, so the first is
        // appended earlier.
        const float dx = hits.items[i]->i_x - rx;
        const float dy = hits.items[i]->i_y - ry;
        records.Add({hits.items[i]->i_id, dx * dx + dy * dy});
    }
    // std::sort is not stable: instances at equal distance may come out in either order.
    std::sort(records.items, records.items + records.count,
              [](const SortRecord& a, const SortRecord& b) { return a.distance < b.distance; });
    for (int i = 0; i < records.count; ++i) {
        SetReal(v, double(records.items[i].id));
        list->Add(v);
    }
}

// What every _list built-in shares: the list argument (a missing one is reported and nothing
// is searched), the query into a fresh hit list, the count and the append.
template <typename Query>
void ListQuery(ScriptValue* result, ScriptValue* args, int listArg, float rx, float ry, Query query)
{
    // Set before the list is looked up, so the early return for a missing list answers 0.
    SetReal(*result, 0.0);
    CDS_List* list = DsList_Get(GetArgInt32(args, listArg));
    if (list == nullptr)
        return;
    CollisionHits hits;
    query(&hits);
    // The count is of this call's hits, not of the list's size: a list holding 3 ids that gains 2
    // gives 2 and ends with 5. The ordering flag is read from the argument right after the list, a
    // layout every _list built-in has to keep.
    SetReal(*result, double(hits.count));
    CollisionList_AppendSorted(hits, list, rx, ry, GetArgBool(args, listArg + 1));
}

// ---- collision_* ----

void F_CollisionPoint(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The null hit list marks the single-answer form, where the returned instance is the result.
    // The _list forms pass a list and ignore the return value.
    ResultId(result, Command_CollisionPoint(self, GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgInt32(args, 2),
                                            GetArgBool(args, 3), GetArgBool(args, 4), nullptr));
}

void F_CollisionPointList(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The point is both the place searched and the reference the hits are ordered from.
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    ListQuery(result, args, 5, x, y, [&](CollisionHits* hits) {
        Command_CollisionPoint(self, x, y, GetArgInt32(args, 2), GetArgBool(args, 3), GetArgBool(args, 4), hits);
    });
}

// The rectangle, ellipse and line queries read the same seven arguments.
using BoxQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool, CollisionHits*);

// Single-answer form for any query with the BoxQuery signature: two corners or ends, the target,
// then two flags.
void BoxResult(ScriptValue* result, CInstance* self, ScriptValue* args, BoxQuery query)
{
    ResultId(result, query(self, GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
                           GetArgFloat(args, 3), GetArgInt32(args, 4), GetArgBool(args, 5), GetArgBool(args, 6), nullptr));
}

// The reference point: the box's centre, or the segment's first end.
void BoxListResult(ScriptValue* result, CInstance* self, ScriptValue* args, BoxQuery query, bool fromFirstEnd)
{
    // Same first seven arguments as BoxResult, then the list at 7 and the ordering flag at 8. For
    // (0, 0) to (10, 4) the reference is (5, 2), or (0, 0) when fromFirstEnd is set.
    const float x1 = GetArgFloat(args, 0), y1 = GetArgFloat(args, 1);
    const float x2 = GetArgFloat(args, 2), y2 = GetArgFloat(args, 3);
    const float rx = fromFirstEnd ? x1 : (x1 + x2) / 2.0f;
    const float ry = fromFirstEnd ? y1 : (y1 + y2) / 2.0f;
    ListQuery(result, args, 7, rx, ry, [&](CollisionHits* hits) {
        query(self, x1, y1, x2, y2, GetArgInt32(args, 4), GetArgBool(args, 5), GetArgBool(args, 6), hits);
    });
}

void F_CollisionRectangle(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    BoxResult(result, self, args, Command_CollisionRectangle);
}

void F_CollisionRectangleList(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    BoxListResult(result, self, args, Command_CollisionRectangle, false);
}

void F_CollisionCircle(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // A circle is searched as the ellipse filling its bounding square: centre (100, 50) with
    // radius 20 becomes (80, 30) to (120, 70). Having three shape arguments instead of four, it
    // finds its target at 3, so BoxResult cannot read it.
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1), r = GetArgFloat(args, 2);
    ResultId(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, GetArgInt32(args, 3),
                                              GetArgBool(args, 4), GetArgBool(args, 5), nullptr));
}

void F_CollisionCircleList(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The given centre serves directly as the reference point, and the list sits at 6, one place
    // earlier than in the box forms.
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1), r = GetArgFloat(args, 2);
    ListQuery(result, args, 6, x, y, [&](CollisionHits* hits) {
        Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, GetArgInt32(args, 3), GetArgBool(args, 4),
                                 GetArgBool(args, 5), hits);
    });
}

void F_CollisionEllipse(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    BoxResult(result, self, args, Command_CollisionEllipse);
}

void F_CollisionEllipseList(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    BoxListResult(result, self, args, Command_CollisionEllipse, false);
}

void F_CollisionLine(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    BoxResult(result, self, args, Command_CollisionLine);
}

void F_CollisionLineList(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // Ordered hits run outward from the segment's first end, so swapping the ends can change the
    // order.
    BoxListResult(result, self, args, Command_CollisionLine, true);
}

// ---- instance_position, instance_place ----

void F_InstancePosition(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    ResultId(result, Command_InstancePosition(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgInt32(args, 2), nullptr));
}

void F_InstancePositionList(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    ListQuery(result, args, 3, x, y,
              [&](CollisionHits* hits) { Command_InstancePosition(x, y, GetArgInt32(args, 2), hits); });
}

void F_InstancePlace(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    ResultId(result, Command_InstancePlace(self, GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgInt32(args, 2), nullptr));
}

void F_InstancePlaceList(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    ListQuery(result, args, 3, x, y,
              [&](CollisionHits* hits) { Command_InstancePlace(self, x, y, GetArgInt32(args, 2), hits); });
}

// ---- position_* ----

void F_PositionEmpty(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The answer is inverted: 1 when no instance at all is met at the point. It stays a real,
    // unlike that of position_meeting.
    SetReal(*result, Command_PositionMeeting(GetArgFloat(args, 0), GetArgFloat(args, 1), kTargetAll) ? 0.0 : 1.0);
}

// The query called here receives no instances, so self and other are replaced by their ids first.
// If the matching instance is null, the target is passed on unchanged.
void F_PositionMeeting(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    int32_t target = GetArgInt32(args, 2);
    if (target == kTargetSelf && self != nullptr)
        target = self->i_id;
    else if (target == kTargetOther && other != nullptr)
        target = other->i_id;
    SetReal(*result, Collision_PositionMeeting(GetArgFloat(args, 0), GetArgFloat(args, 1), target) ? 1.0 : 0.0);
    // Retags the 1 or 0 just stored as a boolean, so it has to follow SetReal.
    result->kind = VALUE_BOOL;
}

void F_PositionDestroy(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Command_PositionDestroy(GetArgFloat(args, 0), GetArgFloat(args, 1));
}

void F_PositionChange(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Command_PositionChange(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgInt32(args, 2), GetArgBool(args, 3));
}

}  // namespace

// The argument counts must cover the highest index each handler reads. Every _list form takes two
// more than its plain form, for the list and the ordering flag: collision_circle has 6 and
// collision_circle_list 8.
void GameFns_RegisterCollisionQueries()
{
    Function_Add("collision_point", F_CollisionPoint, 5, 0);
    Function_Add("collision_point_list", F_CollisionPointList, 7, 0);
    Function_Add("collision_rectangle", F_CollisionRectangle, 7, 0);
    Function_Add("collision_rectangle_list", F_CollisionRectangleList, 9, 0);
    Function_Add("collision_circle", F_CollisionCircle, 6, 0);
    Function_Add("collision_circle_list", F_CollisionCircleList, 8, 0);
    Function_Add("collision_ellipse", F_CollisionEllipse, 7, 0);
    Function_Add("collision_ellipse_list", F_CollisionEllipseList, 9, 0);
    Function_Add("collision_line", F_CollisionLine, 7, 0);
    Function_Add("collision_line_list", F_CollisionLineList, 9, 0);
}

void GameFns_RegisterInstancePosition()
{
    Function_Add("instance_position", F_InstancePosition, 3, 0);
    Function_Add("instance_position_list", F_InstancePositionList, 5, 0);
}

// The list form reads its list at 3 and the ordering flag at 4, hence five arguments.
void GameFns_RegisterInstancePlace()
{
    Function_Add("instance_place", F_InstancePlace, 3, 0);
    Function_Add("instance_place_list", F_InstancePlaceList, 5, 0);
}

void GameFns_RegisterPositionQueries()
{
    Function_Add("position_empty", F_PositionEmpty, 2, 0);
    Function_Add("position_meeting", F_PositionMeeting, 3, 0);
    Function_Add("position_destroy", F_PositionDestroy, 2, 0);
    Function_Add("position_change", F_PositionChange, 4, 0);
}
