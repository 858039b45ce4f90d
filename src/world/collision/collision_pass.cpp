// The collision pass. In collision-tree mode only instances that moved or changed since the
// last pass (and the partners and animated precise instances held over) are searched for in
// the tree; the pairs found are then handled in the order they were found. Otherwise every
// object pair with collision events tests its instances against each other.
#include "world/collision/collision_pass.h"

#include <algorithm>

#include "core/containers/list.h"
#include "core/memory/memory.h"
#include "world/collision/bbox.h"
#include "world/collision/collision_tree.h"
#include "world/events/event_list.h"
#include "world/events/event_table.h"
#include "world/instances/instance.h"
#include "world/run/main_loop_hooks.h"
#include "world/instances/object.h"
#include "world/instances/object_event.h"
#include "world/events/perform_event.h"
#include "world/collision/rtree.h"

namespace {

struct Pair {
    CInstance* query;
    CInstance* found;
};

// The pair array keeps its block from pass to pass.
Pair* s_pairs = nullptr;
int32_t s_pairCount = 0;
int32_t s_pairCapacity = 0;
int32_t s_meetings = 0;
int32_t s_lastPairCount = 0;
int32_t s_passNumber = 0;
int32_t s_searches = 0;
int32_t s_lastSearchCount = 0;

// Per object index: whether an instance of it can be half of a pair, that is, whether the
// object (or an ancestor) has a collision event, or some object has one for it (or for an
// ancestor, which answers for it). Worked out again whenever events or parents change.
uint8_t* s_canMeet = nullptr;
int32_t s_canMeetCount = 0;
uint32_t s_canMeetGeneration = 0;
uint32_t s_canMeetListsBuilt = 0;

constexpr uint8_t kOwnsEvent = 1;
constexpr uint8_t kNamedByEvent = 2;

void BuildCanMeet()
{
    MemoryManager::Free(s_canMeet);
    s_canMeetCount = 0;
    s_canMeetGeneration = g_EventTableGeneration;
    s_canMeetListsBuilt = g_EventListsBuilt;
    const int32_t count = g_ObjectCount;
    s_canMeet = count > 0 ? static_cast<uint8_t*>(MEMORY_ALLOC(size_t(count) * 2)) : nullptr;
    if (s_canMeet == nullptr)
        return;   // every instance is searched for
    uint8_t* own = s_canMeet + count;
    for (int32_t i = 0; i < count; ++i)
        own[i] = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CObjectDef* object = Object_Data(i);
        if (object == nullptr)
            continue;
        const ObjectEventTable& table = object->events[kEventCollision];
        for (int32_t s = 0; s < table.count; ++s) {
            if (table.events[s] == nullptr || !table.events[s]->IsDefined())
                continue;
            own[i] |= kOwnsEvent;
            if (s < count)
                own[s] |= kNamedByEvent;
        }
    }
    // An object can meet when anything along its parent chain owns or is named by an event; a
    // chain longer than the object count loops, and its objects are always searched for.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t can = 0;
        int32_t steps = 0;
        const CObjectDef* at = Object_Data(i);
        for (; at != nullptr && steps <= count && can == 0; ++steps) {
            can = at->index >= 0 && at->index < count ? own[at->index] : 1;
            at = Object_Data(at->parentIndex);
        }
        s_canMeet[i] = can != 0 || steps > count;
    }
    s_canMeetCount = count;
}

// False only when no pair can hold the instance: its search would record nothing.
bool CanMeet(const CInstance* instance)
{
    if (s_canMeetGeneration != g_EventTableGeneration || s_canMeetListsBuilt != g_EventListsBuilt ||
        s_canMeetCount != g_ObjectCount)
        BuildCanMeet();
    const int32_t index = instance->i_objindex;
    if (instance->i_object == nullptr || s_canMeet == nullptr || index < 0 || index >= s_canMeetCount)
        return true;
    return s_canMeet[index] != 0;
}

bool RecordPair(CInstance* query, CInstance* found)
{
    if (s_pairCount == s_pairCapacity) {
        const int32_t grown = s_pairCapacity < 33 ? 64 : s_pairCapacity * 2;
        void* block = MemoryManager::Realloc(s_pairs, sizeof(Pair) * size_t(grown), __FILE__, __LINE__);
        if (block == nullptr)
            return false;
        s_pairs = static_cast<Pair*>(block);
        s_pairCapacity = grown;
    }
    s_pairs[s_pairCount++] = {query, found};
    return true;
}

bool HasCollisionEvent(CInstance* a, CInstance* b)
{
    return a->i_object != nullptr && a->i_object->GetInheritedEvent(kEventCollision, b->i_objindex) != nullptr;
}

// Tree callback: the user value is the query instance.
bool PairCallback(CInstance* found, void* user)
{
    CInstance* query = static_cast<CInstance*>(user);
    if (found == query || found->objectKind != OBJECT_INSTANCE)
        return true;
    if (!HasCollisionEvent(query, found) && !HasCollisionEvent(found, query))
        return true;
    if (found->i_collisionpass == s_passNumber)
        return true;   // found was a query of this pass: the pair is recorded already
    RecordPair(query, found);
    return true;
}

void MoveBack(CInstance* instance)
{
    instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
    instance->SetPathPosition(instance->i_pathpositionprevious);
}

void MoveOn(CInstance* instance)
{
    instance->SetPosition(instance->i_x + instance->i_hspeed, instance->i_y + instance->i_vspeed);
}

// The events of a pair that meets, and the push-back when either is solid.
void HandleMeeting(CInstance* a, CInstance* b)
{
    ++s_meetings;
    if (a->i_solid || b->i_solid) {
        MoveBack(a);
        MoveBack(b);
    }
    PerformInstanceEvent(a, b, kEventCollision, b->i_objindex);
    PerformInstanceEvent(b, a, kEventCollision, a->i_objindex);
    if (!a->i_solid && !b->i_solid)
        return;
    if (g_GameLoopHooks.advancePath) {
        g_GameLoopHooks.advancePath(a);
        g_GameLoopHooks.advancePath(b);
    }
    MoveOn(a);
    MoveOn(b);
    if (a->Collision_Instance(b, true)) {
        MoveBack(a);
        MoveBack(b);
    }
}

bool Live(const CInstance* instance)
{
    return !instance->i_marked && !instance->i_deactivated;
}

void TreePass()
{
    s_pairCount = 0;
    s_searches = 0;
    List<CInstance*>* held = nullptr;
    RTree* tree = Collision_Tree();
    if (tree != nullptr) {
        Collision_UpdateDirty();
        for (CInstance* q = g_CollisionCheckQueue.head; q != nullptr;) {
            CInstance* next = q->i_collisionlink.next;
            if (!Live(q)) {
                Queue_Remove(g_CollisionCheckQueue, q);
                q = next;
                continue;
            }
            // An instance that can be half of no pair would find only instances the pair
            // callback turns away: it is not searched for, and all else is as after a search.
            if (CanMeet(q)) {
                const BoundingBox& b = q->i_bbox;
                const BoundingBox box = {std::min(b.left, b.right), std::min(b.top, b.bottom),
                                         std::max(b.left, b.right), std::max(b.top, b.bottom)};
                TreeSearchGuard guard;
                tree->Search(tree->Root(), box, nullptr, PairCallback, q);
                ++s_searches;
            }
            Queue_Remove(g_CollisionCheckQueue, q);
            SpriteCollisionInfo s;
            if (q->i_precise && q->CollisionSprite(&s) && s.frameCount >= 2) {
                static List<CInstance*> s_held;
                held = &s_held;
                // One not held over would miss its collisions at its next frame.
                if (!held->Add(q))
                    MemoryManager::OnRefused();
            }
            q->i_collisionpass = s_passNumber;
            q = next;
        }
    }
    ++s_passNumber;
    Queue_Clear(g_CollisionCheckQueue);
    // Held instances go back in the order they were handled: the first handled ends in front.
    if (held != nullptr) {
        for (int i = held->count - 1; i >= 0; --i)
            Queue_PushFront(g_CollisionCheckQueue, held->items[i]);
        held->count = 0;
    }
    for (int32_t i = 0; i < s_pairCount; ++i) {
        CInstance* a = s_pairs[i].query;
        CInstance* b = s_pairs[i].found;
        if (a->i_deactivated || b->i_deactivated || !a->Collision_Instance(b, true))
            continue;
        Queue_PushFront(g_CollisionCheckQueue, b);
        HandleMeeting(a, b);
    }
}

void PairListPass()
{
    for (int32_t p = 0; p < g_CollisionPairs.count; ++p) {
        const CollisionPair& pair = g_CollisionPairs.pairs[p];
        if (!pair.active || pair.first == nullptr || pair.second == nullptr)
            continue;
        if (pair.first->directInstances.First() == nullptr)
            continue;
        const int64_t stamp = EventPassCounter++;
        for (auto* na = pair.first->directInstances.First(); na != nullptr;) {
            auto* nextA = na->next;
            CInstance* a = na->item;
            if (Live(a) && a->i_creationstamp <= stamp) {
                for (auto* nb = pair.second->directInstances.First(); nb != nullptr;) {
                    auto* nextB = nb->next;
                    CInstance* b = nb->item;
                    if (Live(b) && b->i_creationstamp <= stamp && Live(a) && a->Collision_Instance(b, true))
                        HandleMeeting(a, b);
                    nb = nextB;
                }
            }
            na = nextA;
        }
    }
}

} // namespace

void HandleCollision()
{
    s_meetings = 0;
    if (Collision_TreeMode())
        TreePass();
    else
        PairListPass();
    s_lastPairCount = s_meetings;
    s_lastSearchCount = s_searches;
}

int32_t Collision_LastSearchCount()
{
    return s_lastSearchCount;
}

int32_t Collision_LastPairCount()
{
    return s_lastPairCount;
}
