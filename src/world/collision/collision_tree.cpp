// The collision tree's life and the queues that keep it up to date: instances enter when the
// room makes them, move lazily (queued by every setter that changes their box, re-entered
// before the next search) and leave when they are deleted.
#include "world/collision/collision_tree.h"

#include <algorithm>

#include "world/collision/bbox.h"
#include "world/collision/collision_pass.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/run/main_loop_hooks.h"
#include "world/instances/object.h"
#include "world/rooms/room_links.h"
#include "world/collision/rtree.h"

// Keeps one R-tree of instance boxes in step with the instances, reached by the rest of the game
// through the function pointers that Collision_Install sets. A changed instance goes through
// Collision_MarkDirty onto both queues; Collision_UpdateDirty later drains the update queue, works
// out each box and has the entry swapped by Collision_MoveInstance, which only queues the instance
// again while a TreeSearchGuard is alive. The queues are threaded through two links inside the
// instance, so it can wait in both at once, but only once in each. Tree and queues hold plain
// pointers, so an instance must pass through Collision_RemoveInstance before its memory goes.
InstanceQueue g_CollisionCheckQueue = {nullptr, true};
InstanceQueue g_TreeUpdateQueue = {nullptr, false};

namespace {

constexpr int32_t kNodesPerBlock = 1024;

RTree* s_tree = nullptr;
// Each tree gets the next stamp; an instance whose i_treestamp is the current tree's has an
// entry in it, so entering a new instance needs no search for an old entry.
uint32_t s_treeStamp = 0;
// A count and not a flag, because guards can nest when a callback starts a search of its own.
int32_t s_searching = 0;

InstanceLink& LinkOf(const InstanceQueue& queue, CInstance* instance)
{
    return queue.collisionLink ? instance->i_collisionlink : instance->i_treelink;
}

RTree& Tree()
{
    if (s_tree == nullptr) {
        s_tree = new RTree(kNodesPerBlock);
        // A new stamp makes every older membership void without visiting the instances: one
        // stamped 4 is not in the tree stamped 5. Zero is skipped when the counter wraps, because
        // Collision_RemoveInstance writes 0 for "no entry".
        if (++s_treeStamp == 0)
            s_treeStamp = 1;
    }
    return *s_tree;
}

void Enter(RTree& tree, CInstance* instance, const BoundingBox& box)
{
    tree.Insert(box, instance);
    instance->i_treestamp = s_treeStamp;
}

// The tree's overlap test needs left <= right and top <= bottom, so swapped edges are put in order
// first: {10, 0, 2, 5} becomes {2, 0, 10, 5}.
BoundingBox Normalised(const BoundingBox& b)
{
    return {std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
            std::max(b.top, b.bottom)};
}

// Instances whose object lets them collide and that are neither marked nor deactivated.
bool Enterable(const CInstance* instance)
{
    return !instance->i_marked && !instance->i_deactivated && instance->i_object != nullptr &&
           (instance->i_object->flags & kObjectCollisions) != 0;
}

} // namespace

void Queue_PushFront(InstanceQueue& queue, CInstance* instance)
{
    // An instance has a single link for this queue, so linking it a second time without unlinking
    // would break the chain.
    Queue_Remove(queue, instance);
    InstanceLink& link = LinkOf(queue, instance);
    link.next = queue.head;
    link.prev = nullptr;
    link.list = &queue;
    if (queue.head != nullptr)
        LinkOf(queue, queue.head).prev = instance;
    queue.head = instance;
}

void Queue_Remove(InstanceQueue& queue, CInstance* instance)
{
    InstanceLink& link = LinkOf(queue, instance);
    // The link names the queue it is on, so removing an instance that is not queued does nothing
    // and callers need not check.
    if (link.list != &queue)
        return;
    if (link.prev != nullptr)
        LinkOf(queue, link.prev).next = link.next;
    else
        queue.head = link.next;
    if (link.next != nullptr)
        LinkOf(queue, link.next).prev = link.prev;
    // Clearing the link also clears its list, which is what makes a second removal harmless.
    link = {};
}

void Queue_Clear(InstanceQueue& queue)
{
    while (queue.head != nullptr)
        Queue_Remove(queue, queue.head);
}

RTree* Collision_Tree()
{
    return s_tree;
}

bool Collision_TreeInUse()
{
    return s_tree != nullptr && Collision_TreeMode();
}

TreeSearchGuard::TreeSearchGuard()
{
    ++s_searching;
}

TreeSearchGuard::~TreeSearchGuard()
{
    --s_searching;
}

void Collision_AddInstance(CInstance* instance)
{
    if (!Collision_TreeMode())
        return;
    // Called for its effect: the tree is made here if there is none yet.
    Tree();
    instance->Compute_BoundingBox(true);
    Queue_PushFront(g_CollisionCheckQueue, instance);
}

void Collision_MarkDirty(CInstance* instance)
{
    if (!Collision_TreeMode())
        return;
    Queue_PushFront(g_TreeUpdateQueue, instance);
    Queue_PushFront(g_CollisionCheckQueue, instance);
}

void Collision_MoveInstance(CInstance* instance, const BoundingBox& oldBox)
{
    if (!Collision_TreeMode() || !Enterable(instance))
        return;
    if (s_searching > 0) {
        // The entry stays under its old box until the next update finds it by the root's cover.
        Queue_PushFront(g_TreeUpdateQueue, instance);
        return;
    }
    // The tree comes before the membership test: if it is made here its stamp is new, so an
    // instance left from an earlier tree skips the removal.
    RTree& tree = Tree();
    if (Collision_InTree(instance))
        tree.Remove(Normalised(oldBox), instance, true);
    Enter(tree, instance, Normalised(instance->i_bbox));
}

bool Collision_InTree(const CInstance* instance)
{
    return s_tree != nullptr && instance->i_treestamp == s_treeStamp;
}

void Collision_RemoveInstance(CInstance* instance)
{
    if (!Collision_TreeMode())
        return;
    if (Collision_InTree(instance)) {
        // With retry on, the entry is found even when i_bbox has changed since it was entered.
        s_tree->Remove(Normalised(instance->i_bbox), instance, true);
        instance->i_treestamp = 0;
    }
    Queue_Remove(g_TreeUpdateQueue, instance);
    Queue_Remove(g_CollisionCheckQueue, instance);
}

void Collision_UpdateDirty()
{
    while (CInstance* instance = g_TreeUpdateQueue.head) {
        if (!instance->i_marked && !instance->i_deactivated) {
            CSkeletonInstance* skeleton = instance->GetSkeletonInstance();
            BoundingBox box;
            if (skeleton != nullptr && g_SpriteLink.skeletonBox != nullptr) {
                // Kept before i_bbox is overwritten, since the tree entry is still to be looked
                // for under this box.
                const BoundingBox old = instance->i_bbox;
                const SkeletonPlacement at = {BBox_Truncate(instance->i_imageindex), instance->i_x, instance->i_y,
                                              instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle};
                if (g_SpriteLink.skeletonBox(skeleton, instance, at, &box)) {
                    instance->i_bbox = box;
                    instance->i_bboxdirty = false;
                    instance->i_precise = true;
                }
                // Runs even when no skeleton box was produced; the old and current boxes are then
                // the same, and an instance without an entry still gets one.
                Collision_MoveInstance(instance, old);
            } else {
                instance->Compute_BoundingBox(true);
            }
        }
        // Comes after the work, so an instance that the work queued again cannot keep the loop
        // going for ever.
        Queue_Remove(g_TreeUpdateQueue, instance);
    }
}

void Collision_DeleteTree()
{
    // Instances keep their stamps; Collision_InTree answers false while there is no tree, and the
    // next tree has another stamp.
    delete s_tree;
    s_tree = nullptr;
}

void Collision_ResetTree()
{
    Collision_DeleteTree();
    Queue_Clear(g_TreeUpdateQueue);
    Queue_Clear(g_CollisionCheckQueue);
    if (Collision_TreeMode())
        Tree();
}

void Collision_RebuildTree()
{
    delete s_tree;
    s_tree = nullptr;
    if (!Collision_TreeMode())
        return;
    RTree& tree = Tree();
    // With no hook set the list counts as empty and the new tree stays empty.
    CInstance* head = g_InstanceWorld.activeHead ? g_InstanceWorld.activeHead() : nullptr;
    for (CInstance* instance = head; instance != nullptr; instance = instance->i_next) {
        if (!Enterable(instance))
            continue;
        if (instance->i_bboxdirty)
            instance->Compute_BoundingBox(false);
        Enter(tree, instance, Normalised(instance->i_bbox));
    }
}

void Collision_Install()
{
    g_InstanceWorld.markDirty = Collision_MarkDirty;
    g_InstanceWorld.moveInTree = Collision_MoveInstance;
    g_InstanceWorld.removeFromCollision = Collision_RemoveInstance;
    g_RoomWorld.addToCollisionTree = Collision_AddInstance;
    g_RoomWorld.collisionTreeMode = Collision_TreeMode;
    g_RoomWorld.deleteCollisionTree = Collision_DeleteTree;
    g_RoomWorld.rebuildCollisionTree = Collision_RebuildTree;
    g_GameLoopHooks.handleCollision = HandleCollision;
    g_GameLoopHooks.resetCollisionTree = Collision_ResetTree;
}
