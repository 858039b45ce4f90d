// Building the per-event object lists and the collision pair list.
#include "world/events/event_list.h"

#include "core/memory/memory.h"
#include "world/collision/bbox.h"
#include "world/gamefile/header.h"
#include "world/instances/object.h"

// Builds and owns the lists that tell the event passes which objects have an event, and the list
// of object pairs that can collide. Object_BuildEventLists fills one row per event type, then the
// pairs, and then raises the rebuild counter. The event lists keep their blocks between rebuilds
// and only their counts start again, while the pair list is freed and made anew. Readers go
// through EventList_Count and EventList_Objects.
EventObjectList g_EventLists[15][kEventListSubtypes] = {};
int32_t g_EventListCounts[15][kEventListSubtypes] = {};
CollisionPairList g_CollisionPairs = {};
uint32_t g_EventListsBuilt = 0;

namespace {

// Blocks grow by this many entries at a time: a list of 12 objects passes through capacities of 5,
// 10 and 15.
constexpr int32_t kListGrowth = 5;
// The collision pass can do without pairs when this header feature bit is clear.
constexpr int kFeatureCollisionPairs = 57;

// The highest subtype built per event type; -1: none (collisions use the pair list). The key
// event types (keyboard, key press, key release) take every key code up to 255: a list stopping at
// 128 would never send the events of Shift, Control, Alt or the punctuation keys.
constexpr int32_t kHighestSubtype[kEventTypeCount] = {0, 0, 12, 16, -1, 255, 128, 128, 77, 255, 255, -1, -1, 128, 0};

template <typename T>
bool Grow(T** items, int32_t* capacity)
{
    const int32_t grown = *capacity + kListGrowth;
    void* block = MemoryManager::Realloc(*items, sizeof(T) * size_t(grown), __FILE__, __LINE__);
    // Items and capacity are left untouched on failure, so the entries already listed stay usable.
    if (block == nullptr)
        return false;
    *items = static_cast<T*>(block);
    *capacity = grown;
    return true;
}

bool AnyObjectUsesPhysics()
{
    for (int32_t i = 0; i < g_ObjectCount; ++i)
        if (CObjectDef* object = Object_Data(i); object != nullptr && object->usesPhysics)
            return true;
    return false;
}

bool PairListed(int32_t a, int32_t b)
{
    for (int32_t k = 0; k < g_CollisionPairs.count; ++k) {
        const CollisionPair& p = g_CollisionPairs.pairs[k];
        // Order does not matter: if objects 2 and 5 each have an event for the other, only the
        // pair (2, 5) is kept, as 2 is visited first.
        if ((p.firstIndex == a && p.secondIndex == b) || (p.firstIndex == b && p.secondIndex == a))
            return true;
    }
    return false;
}

} // namespace

void Object_BuildEventList(int32_t type, int32_t highestSubtype)
{
    if (type < 0 || type >= kEventTypeCount)
        return;
    // All counts are cleared, not just those up to highestSubtype, so subtypes above it read as
    // empty. With -1 the whole type ends up empty.
    for (int32_t s = 0; s < kEventListSubtypes; ++s)
        g_EventListCounts[type][s] = 0;
    if (highestSubtype >= kEventListSubtypes)
        highestSubtype = kEventListSubtypes - 1;
    for (int32_t s = 0; s <= highestSubtype; ++s) {
        EventObjectList& list = g_EventLists[type][s];
        int32_t& count = g_EventListCounts[type][s];
        for (int32_t j = 0; j < g_ObjectCount; ++j) {
            CObjectDef* object = Object_Data(j);
            if (object == nullptr || object->GetInheritedEvent(type, s) == nullptr)
                continue;
            // Without memory this list stays short, holding the objects found so far, and the
            // build goes on with the next subtype.
            if (count == list.capacity && !Grow(&list.objects, &list.capacity))
                break;
            list.objects[count++] = j;
        }
    }
}

void Object_BuildCollisionPairs()
{
    // Emptied before the early return below, so that skipping the pairs leaves no old ones behind.
    MemoryManager::Free(g_CollisionPairs.pairs);
    g_CollisionPairs = {};
    if (!AnyObjectUsesPhysics() && Collision_TreeMode() && !Header_FeatureBit(kFeatureCollisionPairs))
        return;
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObjectDef* first = Object_Data(i);
        if (first == nullptr)
            continue;
        for (int32_t p = 0; p < g_ObjectCount; ++p) {
            CObjectDef* second = Object_Data(p);
            // PairListed comes last because it scans all pairs so far. An object with an event for
            // itself gives a pair of equal indices.
            if (second == nullptr || first->GetInheritedEvent(kEventCollision, p) == nullptr || PairListed(i, p))
                continue;
            if (g_CollisionPairs.count == g_CollisionPairs.capacity &&
                !Grow(&g_CollisionPairs.pairs, &g_CollisionPairs.capacity))
                return;
            // The pair holds plain object pointers, so the list must be rebuilt before it is used
            // again once a listed object is gone.
            g_CollisionPairs.pairs[g_CollisionPairs.count++] = {i, p, first, second, true};
        }
    }
}

void Object_BuildEventLists()
{
    for (int32_t t = 0; t < kEventTypeCount; ++t)
        Object_BuildEventList(t, kHighestSubtype[t]);
    Object_BuildCollisionPairs();
    // Raised after lists and pairs are done; rebuilding a single type does not count.
    ++g_EventListsBuilt;
}

void Object_FreeEventLists()
{
    for (auto& type : g_EventLists) {
        for (EventObjectList& list : type) {
            if (list.objects != nullptr && list.capacity > 0)
                MemoryManager::Free(list.objects);
            // Null with capacity 0 lets a later build start again through Grow.
            list = {};
        }
    }
    // The counts live apart from the lists and must fall with them, or a walk would index a null
    // block.
    for (auto& counts : g_EventListCounts)
        for (int32_t& count : counts)
            count = 0;
    MemoryManager::Free(g_CollisionPairs.pairs);
    g_CollisionPairs = {};
}

int32_t EventList_Count(int32_t type, int32_t subtype)
{
    if (type < 0 || type >= kEventTypeCount || subtype < 0 || subtype >= kEventListSubtypes)
        return 0;
    return g_EventListCounts[type][subtype];
}

const int32_t* EventList_Objects(int32_t type, int32_t subtype)
{
    if (type < 0 || type >= kEventTypeCount || subtype < 0 || subtype >= kEventListSubtypes)
        return nullptr;
    // A rebuild may move the block, so the pointer must not be kept across an event. It can also
    // be non-null while the count is 0; the count decides.
    return g_EventLists[type][subtype].objects;
}
