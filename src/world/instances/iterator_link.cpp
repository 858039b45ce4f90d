// The interpreter's view of the instances: the first live instance of all or of an object,
// every live instance of an object (each once), lookup by id and object names.
#include "vm/links/world_link.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/instance_pending.h"
#include "world/instances/iterator.h"
#include "world/instances/object.h"

namespace {

bool IsLive(const CInstance* instance)
{
    return !instance->i_marked && !instance->i_deactivated;
}

// A pending instance counts for a target object when its object is the target or descends
// from it.
bool BelongsTo(const CInstance* instance, int32_t objectIndex)
{
    const CObjectDef* object = instance->i_object;
    return object != nullptr && (object->index == objectIndex || const_cast<CObjectDef*>(object)->IsDescendantOf(objectIndex));
}

QNObjectBase* FirstActive()
{
    CInstance* instance = g_InstanceWorld.activeHead ? g_InstanceWorld.activeHead() : nullptr;
    for (; instance != nullptr; instance = instance->i_next)
        if (IsLive(instance))
            return instance;
    return nullptr;
}

QNObjectBase* FirstLivePending(const PendingInstanceList& list, int32_t objectIndex)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (IsLive(list.items[i]) && BelongsTo(list.items[i], objectIndex))
            return list.items[i];
    return nullptr;
}

QNObjectBase* FirstOfObject(int32_t objectIndex)
{
    if (CObjectDef* object = Object_Data(objectIndex))
        for (auto* node = object->allInstances.First(); node != nullptr; node = node->next)
            if (IsLive(node->item))
                return node->item;
    if (QNObjectBase* found = FirstLivePending(g_ActivationChanges, objectIndex))
        return found;
    return FirstLivePending(g_ObjectChanges, objectIndex);
}

// The instances one walk collects, chained through their with-collection links so that
// none is taken twice; the chain is let go before any instance is visited.
struct CollectedChain {
    CInstance* head = nullptr;
    int32_t count = 0;

    void Take(CInstance* instance)
    {
        if (instance->i_withlink.list == this)
            return;
        instance->i_withlink = {head, nullptr, this};
        head = instance;
        ++count;
    }
    // Moves the instances into an array in collection order and empties the chain.
    CInstance** Release()
    {
        auto** ordered = static_cast<CInstance**>(MEMORY_ALLOC_OR_END(sizeof(CInstance*) * size_t(count > 0 ? count : 1)));
        int32_t n = count;
        while (head != nullptr) {
            CInstance* next = head->i_withlink.next;
            if (ordered != nullptr)
                ordered[--n] = head;
            head->i_withlink = {};
            head = next;
        }
        return ordered;
    }
};

// The live instances of the object and its descendants, then those of the pending lists, each
// once, in that order; count set.
CInstance** OrderedOfObject(int32_t objectIndex, int32_t* count)
{
    CollectedChain chain;
    if (CObjectDef* object = Object_Data(objectIndex))
        for (auto* node = object->allInstances.First(); node != nullptr; node = node->next)
            if (IsLive(node->item))
                chain.Take(node->item);
    const PendingInstanceList* pending[2] = {&g_ActivationChanges, &g_ObjectChanges};
    for (const PendingInstanceList* list : pending)
        for (int32_t i = 0; i < list->count; ++i)
            if (IsLive(list->items[i]) && BelongsTo(list->items[i], objectIndex))
                chain.Take(list->items[i]);
    *count = chain.count;
    return chain.Release();
}

int32_t ForEachOfObject(int32_t objectIndex, void (*visit)(QNObjectBase*, void*), void* data)
{
    int32_t count = 0;
    CInstance** ordered = OrderedOfObject(objectIndex, &count);
    if (ordered == nullptr)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        visit(ordered[i], data);
    MemoryManager::Free(ordered);
    return count;
}

int32_t GatherOfObject(int32_t objectIndex, QNObjectBase** items, int32_t capacity)
{
    int32_t n = 0;
    if (g_ActivationChanges.count == 0 && g_ObjectChanges.count == 0) {
        // Nothing pending: the object's list holds each instance once, so no chain is needed.
        if (CObjectDef* object = Object_Data(objectIndex))
            for (auto* node = object->allInstances.First(); node != nullptr; node = node->next)
                if (IsLive(node->item)) {
                    if (n < capacity)
                        items[n] = node->item;
                    ++n;
                }
        return n;
    }
    CInstance** ordered = OrderedOfObject(objectIndex, &n);
    if (ordered == nullptr)
        return 0;
    for (int32_t i = 0; i < n && i < capacity; ++i)
        items[i] = ordered[i];
    MemoryManager::Free(ordered);
    return n;
}

QNObjectBase* FindById(int32_t id)
{
    CInstance* instance = Instance_Find(id);
    return (instance != nullptr && !instance->i_marked) ? instance : nullptr;
}

// Null only when no object has the index: an object without a name answers "".
const char* ObjectName(int32_t objectIndex)
{
    CObjectDef* object = Object_Data(objectIndex);
    if (object == nullptr)
        return nullptr;
    return object->name != nullptr ? object->name : "";
}

int32_t ObjectIndexOf(QNObjectBase* instance)
{
    if (instance == nullptr || instance->objectKind != OBJECT_INSTANCE)
        return -1;
    return static_cast<CInstance*>(instance)->i_objindex;
}

void ForEachInRoom(void (*visit)(QNObjectBase*, void*), void* data)
{
    CInstance* instance = g_InstanceWorld.activeHead ? g_InstanceWorld.activeHead() : nullptr;
    while (instance != nullptr) {
        CInstance* next = instance->i_next;
        visit(instance, data);
        instance = next;
    }
}

int32_t InstanceIdOf(QNObjectBase* instance)
{
    return static_cast<CInstance*>(instance)->i_id;
}

bool IsActive(QNObjectBase* object)
{
    return object != nullptr && object->objectKind == OBJECT_INSTANCE && IsLive(static_cast<CInstance*>(object));
}

} // namespace

void InstanceIterator_InstallLinks()
{
    g_VMWorld.firstActive = FirstActive;
    g_VMWorld.firstOfObject = FirstOfObject;
    g_VMWorld.forEachOfObject = ForEachOfObject;
    g_VMWorld.gatherOfObject = GatherOfObject;
    g_VMWorld.findById = FindById;
    g_VMWorld.objectName = ObjectName;
    g_VMWorld.objectIndexOf = ObjectIndexOf;
    g_VMWorld.forEachInRoom = ForEachInRoom;
    g_VMWorld.isActive = IsActive;
    g_VMWorld.instanceIdOf = InstanceIdOf;
}
