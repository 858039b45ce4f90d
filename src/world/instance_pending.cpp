// The pending instance change lists.
#include "world/instance_pending.h"

#include "core/memory.h"
#include "world/instance_links.h"

// Keeps growable arrays of instance pointers in insertion order, with duplicates refused on entry,
// and takes an instance out of all three lists on request. Removal keeps the capacity, and each
// lookup is a linear scan.
PendingInstanceList g_ActivationChanges = {};
PendingInstanceList g_ObjectChanges = {};
PendingInstanceList g_DepthChanges = {};

bool PendingInstanceList::Contains(const CInstance* instance) const
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == instance)
            return true;
    return false;
}

void PendingInstanceList::AddUnique(CInstance* instance)
{
    if (Contains(instance))
        return;
    if (count == capacity) {
        const int32_t grown = capacity > 0 ? capacity * 2 : 16;
        void* block = MemoryManager::Realloc(items, sizeof(CInstance*) * size_t(grown), __FILE__, __LINE__);
        // When memory is refused, items, count and capacity stay as they were and the instance is
        // not queued.
        if (block == nullptr)
            return;
        items = static_cast<CInstance**>(block);
        capacity = grown;
    }
    items[count++] = instance;
}

bool PendingInstanceList::Remove(const CInstance* instance)
{
    // Compacts in place and keeps the order: removing A from A, B, C leaves B, C with count 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != instance)
            items[kept++] = items[i];
    const bool found = kept != count;
    count = kept;
    return found;
}

void PendingInstanceList::Free()
{
    MemoryManager::Free(items);
    items = nullptr;
    count = capacity = 0;
}

void PendingLists_Remove(CInstance* instance)
{
    // Tested before the removal, which may bring the count to 0 and would then skip the room
    // unlink.
    if (g_ActivationChanges.count > 0) {
        g_ActivationChanges.Remove(instance);
        if (g_InstanceWorld.unlinkFromRoom)
            g_InstanceWorld.unlinkFromRoom(instance);
    }
    g_DepthChanges.Remove(instance);
    g_ObjectChanges.Remove(instance);
}

// Leaves g_ActivationChanges as it is.
void PendingLists_Clear()
{
    g_ObjectChanges.Clear();
    g_DepthChanges.Clear();
}
