// Where instances are: which instance of a target lies under a point, meets a rectangle,
// an ellipse or a segment, would meet self standing elsewhere, how many a target has and
// which is nearest or furthest. Targets: -3 all instances of the running room, an id
// (100,000 and above), or an object index (the object and its descendants); other values
// find nothing. Marked and deactivated instances are never found.
//
// Each query walks the target's list, or searches the collision tree where that pays (the
// tree in use and the target all, or an object with enough instances). Given a hit list, a
// query appends every hit to it and answers null; otherwise it answers the first hit. Either
// way the hits follow the target's list order, so both searches give the same answer.
#pragma once

#include <cstdint>

#include "core/containers/list.h"

class CInstance;
class CObjectDef;

using CollisionHits = List<CInstance*>;

// How a query of the target finds its candidates.
constexpr int32_t kSearchTree = 1;
constexpr int32_t kSearchLists = 2;
constexpr int32_t kSearchMissingObject = -1;
// For an object target *object is the object (or null when it does not exist).
int32_t Collision_SearchMode(int32_t target, CObjectDef** object);

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe,
                                  CollisionHits* hits);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe, CollisionHits* hits);
// The ellipse inscribed in the box (x1, y1)-(x2, y2).
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe, CollisionHits* hits);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, CollisionHits* hits);

// The first instance whose collision mask holds the point (precise; self not excluded).
CInstance* Command_InstancePosition(float x, float y, int32_t target, CollisionHits* hits);
bool Command_PositionMeeting(float x, float y, int32_t target);
// position_meeting's rule: with the tree in use for the target, the tree is searched at the
// pixel that holds (x, y); otherwise Command_PositionMeeting.
bool Collision_PositionMeeting(float x, float y, int32_t target);

// Placement: self is moved to (x, y) for the test and put back.
// The first instance of the target that self would meet there.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionHits* hits);
bool Command_PlaceMeeting(CInstance* self, float x, float y, int32_t target);
// True when self would meet no instance there.
bool Command_PlaceEmpty(CInstance* self, float x, float y);
// True when self would meet no solid instance there.
bool Command_PlaceFree(CInstance* self, float x, float y);

// Live instances of the target; an object also counts the instances changed into exactly it
// whose change is still pending.
int32_t Command_InstanceNumber(int32_t target);
// By squared distance from (x, y) to the instances' positions; the first of equals in list
// order wins. Only all and object targets are searched.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
