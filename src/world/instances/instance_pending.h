// The instance changes a frame step holds back until its event phase ends: activation
// changes, object changes and depth changes, each a growable list of instances without
// duplicates. Event code appends to them; the frame step applies and empties them.
#pragma once

#include <cstdint>

class CInstance;

struct PendingIndex;

struct PendingInstanceList {
    CInstance** items;
    int32_t count;
    int32_t capacity;
    // Set of the listed instances once the list is long, so that a step in which many
    // instances change does not scan the list for each.
    PendingIndex* index;

    bool Contains(const CInstance* instance) const;
    // Appends the instance unless it is already listed (the capacity doubles when full).
    void AddUnique(CInstance* instance);
    // Drops every occurrence, keeping the order of the others; true when one was listed.
    bool Remove(const CInstance* instance);
    void Clear();
    void Free();
};

extern PendingInstanceList g_ActivationChanges;
extern PendingInstanceList g_ObjectChanges;
extern PendingInstanceList g_DepthChanges;

// Takes an instance out of all three lists (an instance that is deleted). When activation
// changes were pending, the room's lists are told to let go of it as well.
void PendingLists_Remove(CInstance* instance);
// Empties the object and depth change lists.
void PendingLists_Clear();
