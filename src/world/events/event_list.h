// Per-event object lists: for every event type and subtype, the objects (in ascending index)
// that have the event, their own or inherited; and the list of object pairs with collision
// events for each other. The event passes walk these instead of asking every object.
#pragma once

#include <cstdint>

class CObjectDef;

constexpr int32_t kEventListSubtypes = 256;

struct EventObjectList {
    int32_t capacity;
    int32_t* objects;
};

struct CollisionPair {
    int32_t firstIndex;     // the object that owns (or inherits) the event
    int32_t secondIndex;
    CObjectDef* first;
    CObjectDef* second;
    bool active;
};

struct CollisionPairList {
    CollisionPair* pairs;
    int32_t count;
    int32_t capacity;
};

extern EventObjectList g_EventLists[15][kEventListSubtypes];
extern int32_t g_EventListCounts[15][kEventListSubtypes];
extern CollisionPairList g_CollisionPairs;
// Counts the rebuilds of the lists, so that what is worked out from them can follow.
extern uint32_t g_EventListsBuilt;

// Rebuilds every list, then the collision pairs (at game start and after parent or event
// changes).
void Object_BuildEventLists();
// Rebuilds the lists of one type for subtypes 0 to highestSubtype.
void Object_BuildEventList(int32_t type, int32_t highestSubtype);
void Object_BuildCollisionPairs();
// Frees every list and the pairs (shut-down).
void Object_FreeEventLists();

// The count and the objects of list (type, subtype); 0 and null outside the table.
int32_t EventList_Count(int32_t type, int32_t subtype);
const int32_t* EventList_Objects(int32_t type, int32_t subtype);
