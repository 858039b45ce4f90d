// The running room's collision tree and its two queues: instances whose tree entry must be
// re-entered (updated before every tree search) and instances the next collision pass must
// test. Everything here works only in collision-tree mode; with the mode off the tree is
// never made.
#pragma once

#include <cstdint>

#include "world/collision/bbox_sprite.h"

class CInstance;
class RTree;

// An intrusive queue threaded through one of the instances' queue links.
struct InstanceQueue {
    CInstance* head;
    bool collisionLink;   // the collision-check link, else the tree-update link
};
extern InstanceQueue g_CollisionCheckQueue;
extern InstanceQueue g_TreeUpdateQueue;

// Puts the instance at the front (taking it out first when it is already queued).
void Queue_PushFront(InstanceQueue& queue, CInstance* instance);
void Queue_Remove(InstanceQueue& queue, CInstance* instance);
void Queue_Clear(InstanceQueue& queue);

// The tree, or null when none was made.
RTree* Collision_Tree();
// True when collision-tree mode is on and a tree exists: tree searches are possible.
bool Collision_TreeInUse();

void Collision_AddInstance(CInstance* instance);
void Collision_MarkDirty(CInstance* instance);
void Collision_MoveInstance(CInstance* instance, const BoundingBox& oldBox);
// Takes the instance's entry out of the tree (nothing to search for when it has none) and the
// instance out of both queues.
void Collision_RemoveInstance(CInstance* instance);
// True when the current tree holds an entry of the instance (i_treestamp names it).
bool Collision_InTree(const CInstance* instance);
// Re-enters every queued instance under its current box; every tree search calls it first.
void Collision_UpdateDirty();
// A new empty tree and empty queues (room end, game end).
void Collision_ResetTree();
// No tree at all until one is needed or rebuilt; the queues stay (a purge of marked
// instances keeps the partners the next pass must test).
void Collision_DeleteTree();
// A new tree of every live, collision-enabled instance of the running room.
void Collision_RebuildTree();

// While a search runs, tree entries that would move wait in the update queue instead, so a
// callback never changes the tree under the search.
struct TreeSearchGuard {
    TreeSearchGuard();
    ~TreeSearchGuard();
    TreeSearchGuard(const TreeSearchGuard&) = delete;
    TreeSearchGuard& operator=(const TreeSearchGuard&) = delete;
};

// Installs the instances' and rooms' tree entries and the collision pass.
void Collision_Install();
