// The running room's two instance lists. The active list runs from the smallest list depth at
// the head to the largest at the tail, so drawing walks it without sorting; an instance is
// placed by walking from the tail to the last instance whose list depth is not above its
// depth. The deactivated list keeps the order of deactivation.
#include "world/rooms/room.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/containers/open_hash_map.h"
#include "world/events/instance_walk.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/instances/object.h"
#include "world/rooms/room_links.h"

int32_t g_MarkedInstanceCount = 0;

namespace {

// Purges of more marked instances than this rebuild the collision tree instead of removing
// each entry.
constexpr int32_t kTreeRebuildThreshold = 250;

void ClearLinks(CInstance* instance)
{
    instance->i_next = nullptr;
    instance->i_prev = nullptr;
    instance->i_roomlist = nullptr;
}

// One changed instance of a depth-change pass: its new depth and its place in the pending list.
struct DepthMove {
    CInstance* instance;
    float depth;
    int32_t order;
};

// Scratch space of the depth-change pass, kept between passes so that a pass allocates
// nothing: the listed instances (to their first place in the list) and the moves.
OpenHashMap<const void*, int32_t>* s_listed = nullptr;
DepthMove* s_moves = nullptr;
int32_t s_moveCapacity = 0;

DepthMove* MoveSpace(int32_t count)
{
    if (count > s_moveCapacity) {
        MemoryManager::Free(s_moves);
        s_moves = static_cast<DepthMove*>(MEMORY_ALLOC_OR_END(sizeof(DepthMove) * size_t(count)));
        s_moveCapacity = count;
    }
    return s_moves;
}

OpenHashMap<const void*, int32_t>& Listed()
{
    if (s_listed == nullptr)
        s_listed = new OpenHashMap<const void*, int32_t>(64);
    return *s_listed;
}

// ---- keys in list order ----
//
// Every instance of an active list carries a key (i_activeorder) that grows along the list, so
// that list order is known without a walk. A new instance takes a key between its neighbours'.
// When they leave no room, the smallest aligned range of keys around the place whose instances
// are sparse enough is spread out evenly (ranges of 2^i keys may hold fewer than (2/1.5)^i
// instances), which costs a logarithmic number of steps a link on average.

constexpr int32_t kKeyBits = 62;
constexpr uint64_t kKeyEnd = uint64_t(1) << kKeyBits;
constexpr uint64_t kKeyStep = uint64_t(1) << 32;   // between instances appended at the tail

void SpreadKeys(CInstance* instance)
{
    const uint64_t anchor = instance->i_prev ? instance->i_prev->i_activeorder : 0;
    CInstance* first = instance;
    CInstance* last = instance;
    uint64_t count = 1;
    double limit = 1.0;
    uint64_t base = 0, range = kKeyEnd;
    for (int32_t bits = 1; bits <= kKeyBits; ++bits) {
        range = uint64_t(1) << bits;
        base = anchor & ~(range - 1);
        limit *= 2.0 / 1.5;
        while (first->i_prev != nullptr && first->i_prev->i_activeorder >= base) {
            first = first->i_prev;
            ++count;
        }
        while (last->i_next != nullptr && last->i_next->i_activeorder < base + range) {
            last = last->i_next;
            ++count;
        }
        if (double(count) < limit)
            break;
    }
    const uint64_t gap = range / (count + 1);
    uint64_t key = base;
    for (CInstance* at = first;; at = at->i_next) {
        key += gap > 0 ? gap : 1;
        at->i_activeorder = key;
        if (at == last)
            break;
    }
}

// Set while a depth-change pass links its instances: they are keyed together afterwards.
bool s_keysDeferred = false;

// Keys the instance just linked between its neighbours.
void KeyLinked(CInstance* instance)
{
    if (s_keysDeferred)
        return;
    const uint64_t low = instance->i_prev ? instance->i_prev->i_activeorder : 0;
    const uint64_t high = instance->i_next ? instance->i_next->i_activeorder : kKeyEnd;
    if (high > low + 1) {
        const bool appended = instance->i_next == nullptr && high - low > 2 * kKeyStep;
        instance->i_activeorder = appended ? low + kKeyStep : low + (high - low) / 2;
        return;
    }
    SpreadKeys(instance);
}

// Keys every instance of the list from its head, evenly spaced.
void KeyAll(CInstance* head, int32_t count)
{
    const uint64_t gap = kKeyEnd / uint64_t(count > 0 ? count + 1 : 1);
    uint64_t key = 0;
    for (CInstance* at = head; at != nullptr; at = at->i_next) {
        key += gap > 0 ? gap : 1;
        at->i_activeorder = key;
    }
}

// Keys the re-placed instances (given in list order) run by run, evenly between the keys of the
// unmoved instances around each run; false when a run finds no room there.
bool KeyRuns(const DepthMove* moves, int32_t moving)
{
    for (int32_t i = 0; i < moving;) {
        int32_t j = i;
        while (j + 1 < moving && moves[j].instance->i_next == moves[j + 1].instance)
            ++j;
        const CInstance* before = moves[i].instance->i_prev;
        const CInstance* after = moves[j].instance->i_next;
        const uint64_t low = before != nullptr ? before->i_activeorder : 0;
        const uint64_t high = after != nullptr ? after->i_activeorder : kKeyEnd;
        const uint64_t count = uint64_t(j - i + 1);
        if (high <= low || high - low <= count)
            return false;
        const uint64_t gap = (high - low) / (count + 1);
        for (int32_t k = i; k <= j; ++k)
            moves[k].instance->i_activeorder = low + gap * uint64_t(k - i + 1);
        i = j + 1;
    }
    return true;
}

} // namespace

// ---- links ----

void CRoom::LinkActiveAfter(CInstance* instance, CInstance* after)
{
    InstanceWalks_Changed();
    instance->i_prev = after;
    instance->i_next = after ? after->i_next : activeHead;
    instance->i_roomlist = &activeHead;
    if (instance->i_next != nullptr)
        instance->i_next->i_prev = instance;
    else
        activeTail = instance;
    if (after != nullptr)
        after->i_next = instance;
    else
        activeHead = instance;
    KeyLinked(instance);
}

void CRoom::UnlinkActive(CInstance* instance)
{
    InstanceWalks_Changed();
    (instance->i_prev ? instance->i_prev->i_next : activeHead) = instance->i_next;
    (instance->i_next ? instance->i_next->i_prev : activeTail) = instance->i_prev;
    ClearLinks(instance);
    --activeCount;
}

void CRoom::UnlinkDeactivated(CInstance* instance)
{
    InstanceWalks_Changed();
    (instance->i_prev ? instance->i_prev->i_next : deactivatedHead) = instance->i_next;
    (instance->i_next ? instance->i_next->i_prev : deactivatedTail) = instance->i_prev;
    ClearLinks(instance);
    --deactivatedCount;
}

void CRoom::AppendDeactivated(CInstance* instance)
{
    InstanceWalks_Changed();
    instance->i_next = nullptr;
    instance->i_prev = deactivatedTail;
    instance->i_roomlist = &deactivatedHead;
    (deactivatedTail ? deactivatedTail->i_next : deactivatedHead) = instance;
    deactivatedTail = instance;
    ++deactivatedCount;
}

// The deactivated flag may run ahead of the lists, so the list is the one that linked it.
int32_t CRoom::ListHolding(const CInstance* instance) const
{
    if (instance->i_roomlist == &activeHead)
        return 1;
    if (instance->i_roomlist == &deactivatedHead)
        return 2;
    return 0;
}

CInstance* Room_ActiveInstanceAt(int32_t index)
{
    struct Place {
        uint64_t stamp;
        const CRoom* room;
        int32_t index;
        CInstance* instance;   // null: nothing kept
    };
    static Place s_last = {};
    if (g_CurrentRoom == nullptr || index < 0)
        return nullptr;
    CInstance* instance = nullptr;
    int32_t at = 0;
    if (s_last.instance != nullptr && s_last.stamp == g_InstanceWalkStamp && s_last.room == g_CurrentRoom &&
        s_last.index <= index) {
        instance = s_last.instance;
        at = s_last.index;
    } else {
        instance = g_CurrentRoom->activeHead;
    }
    for (; instance != nullptr && at < index; ++at)
        instance = instance->i_next;
    s_last = {g_InstanceWalkStamp, g_CurrentRoom, at, instance};
    return instance;
}

// ---- placing by depth ----

void CRoom::AddToActiveList(CInstance* instance)
{
    // A marked instance coming in (a loaded or copied one, an activated one) is counted as a
    // mark: the step's destroy pass walks the list only while the count is above 0.
    if (instance->i_marked)
        ++g_MarkedInstanceCount;
    ++activeCount;
    const float depth = instance->i_depth;
    CInstance* after = activeTail;
    while (after != nullptr && !(after->i_listdepth <= depth))
        after = after->i_prev;
    LinkActiveAfter(instance, after);
    instance->i_listdepth = depth;
}

// Placing k changed instances one by one, each after the last instance whose list depth is not
// above its depth, ends with each of them right after the last unchanged instance of list depth
// not above its own, and the changed ones that share that place ordered by (depth, place in
// the pending list). That order is built here with one sort and one walk from the tail. A NaN
// depth breaks the ordering, so such a pass places one by one.
void CRoom::ApplyDepthChanges(CInstance* const* instances, int32_t count)
{
    if (count <= 0 || activeHead == nullptr)
        return;
    // The listed instances this room's active list holds; an instance listed twice counts once,
    // at its first place.
    OpenHashMap<const void*, int32_t>& listed = Listed();
    for (int32_t i = 0; i < count; ++i)
        // One left out would keep its old place: a refused entry ends the run.
        if (!instances[i]->i_deactivated && listed.Find(instances[i]) == nullptr && !listed.Insert(instances[i], i))
            MemoryManager::OnRefused();
    DepthMove* moves = MoveSpace(count);
    int32_t moving = 0;
    bool unordered = false;
    for (CInstance* instance = activeHead; instance != nullptr && moving < listed.Count(); instance = instance->i_next) {
        if (const int32_t* order = listed.Find(instance)) {
            moves[moving++] = DepthMove{instance, instance->i_depth, *order};
            unordered |= std::isnan(instance->i_depth);
        }
    }
    for (int32_t i = 0; i < count; ++i)
        listed.Remove(instances[i]);
    for (int32_t i = 0; i < moving; ++i)
        UnlinkActive(moves[i].instance);

    if (unordered) {
        std::sort(moves, moves + moving, [](const DepthMove& a, const DepthMove& b) { return a.order < b.order; });
        for (int32_t i = 0; i < moving; ++i)
            AddToActiveList(moves[i].instance);
        return;
    }
    std::sort(moves, moves + moving, [](const DepthMove& a, const DepthMove& b) {
        return a.depth < b.depth || (a.depth == b.depth && a.order < b.order);
    });
    // From the largest: the cursor only moves toward the head, over unchanged instances.
    s_keysDeferred = true;
    CInstance* cursor = activeTail;
    for (int32_t i = moving - 1; i >= 0; --i) {
        const float depth = moves[i].depth;
        while (cursor != nullptr && !(cursor->i_listdepth <= depth))
            cursor = cursor->i_prev;
        LinkActiveAfter(moves[i].instance, cursor);
        moves[i].instance->i_listdepth = depth;
        ++activeCount;
    }
    // They now stand in the order of the sorted moves.
    s_keysDeferred = false;
    if (!KeyRuns(moves, moving))
        KeyAll(activeHead, activeCount);
}

void CRoom::ReplaceByDepth(CInstance* instance)
{
    if (ListHolding(instance) != 1)
        return;
    UnlinkActive(instance);
    AddToActiveList(instance);
}

// ---- moving, removing, clearing ----

// An instance whose object change is still pending is entered under, and taken out of, the
// object it is leaving: that is where it is listed, and where the change takes it out.
void CRoom::UpdateActivation()
{
    for (CInstance* instance = deactivatedHead; instance != nullptr;) {
        CInstance* next = instance->i_next;
        if (!instance->i_deactivated) {
            UnlinkDeactivated(instance);
            AddToActiveList(instance);
            if (CObjectDef* holder = Instance_ListHolder(instance))
                holder->AddInstance(instance);
        }
        instance = next;
    }
    for (CInstance* instance = activeHead; instance != nullptr;) {
        CInstance* next = instance->i_next;
        if (instance->i_deactivated) {
            UnlinkActive(instance);
            AppendDeactivated(instance);
            if (CObjectDef* holder = Instance_ListHolder(instance))
                holder->RemoveInstance(instance);
        }
        instance = next;
    }
}

void CRoom::DeleteInstance(CInstance* instance, int32_t list, bool leavePending)
{
    if (g_RoomWorld.removeInstance)
        g_RoomWorld.removeInstance(this, instance);
    Instance_RemoveFromIdMap(instance);
    if (list == 1)
        UnlinkActive(instance);
    else
        UnlinkDeactivated(instance);
    // Unlinked first: leaving the activation changes also lets go of the room's lists.
    if (leavePending)
        PendingLists_Remove(instance);
    Instance_Delete(instance);
}

void CRoom::RemoveMarkedInstances()
{
    const bool rebuild = g_MarkedInstanceCount > kTreeRebuildThreshold && g_RoomWorld.collisionTreeMode &&
                         g_RoomWorld.collisionTreeMode();
    if (rebuild && g_RoomWorld.deleteCollisionTree)
        g_RoomWorld.deleteCollisionTree();
    for (CInstance* instance = activeHead; instance != nullptr;) {
        CInstance* next = instance->i_next;
        if (instance->i_marked) {
            g_DepthChanges.Remove(instance);
            DeleteInstance(instance, 1, false);
        }
        instance = next;
    }
    if (rebuild && g_RoomWorld.rebuildCollisionTree)
        g_RoomWorld.rebuildCollisionTree();
    g_MarkedInstanceCount = 0;
}

// An instance that neither list of this room holds is left alone: deleting it would leave it
// linked wherever it is.
void CRoom::RemoveInstance(CInstance* instance)
{
    const int32_t list = ListHolding(instance);
    if (list != 0)
        DeleteInstance(instance, list, false);
}

void CRoom::UnlinkInstance(CInstance* instance)
{
    const int32_t list = ListHolding(instance);
    if (list == 1)
        UnlinkActive(instance);
    else if (list == 2)
        UnlinkDeactivated(instance);
}

void CRoom::ClearActiveList()
{
    while (activeHead != nullptr)
        DeleteInstance(activeHead, 1, true);
}

void CRoom::ClearDeactivatedList()
{
    while (deactivatedHead != nullptr)
        DeleteInstance(deactivatedHead, 2, false);
}

void CRoom::CleanUpPersistentInstances()
{
    if (g_RoomWorld.performEvent == nullptr)
        return;
    InstanceWalk_List(
        activeHead, [](const CInstance* i) { return i->i_persistent; },
        [](CInstance* i) { g_RoomWorld.performEvent(i, kEventCleanUp, 0); });
}

void CRoom::ScrollBackgrounds()
{
    for (CRoomBackground& b : backgrounds) {
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}
