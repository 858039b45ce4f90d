// The pending instance change lists.
#include "world/instances/instance_pending.h"

#include "core/memory/memory.h"
#include "core/containers/open_hash_map.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"

struct PendingIndex {
    OpenHashMap<const void*, int32_t> listed{64};
};

namespace {

// Lists up to this long are scanned; longer ones keep an index.
constexpr int32_t kIndexFrom = 32;

// An instance listed but not indexed would never be found by Remove: the list would keep it
// past its deletion. A refused index entry ends the run.
void IndexOne(PendingIndex* index, const CInstance* instance)
{
    if (!index->listed.Insert(instance, 0))
        MemoryManager::OnRefused();
}

} // namespace

PendingInstanceList g_ActivationChanges = {};
PendingInstanceList g_ObjectChanges = {};
PendingInstanceList g_DepthChanges = {};

bool PendingInstanceList::Contains(const CInstance* instance) const
{
    if (index != nullptr)
        return index->listed.Find(instance) != nullptr;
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
        void* block = MemoryManager::ReallocOrEnd(items, sizeof(CInstance*) * size_t(grown), __FILE__, __LINE__);
        items = static_cast<CInstance**>(block);
        capacity = grown;
    }
    InstanceWalks_Changed();
    items[count++] = instance;
    if (index != nullptr) {
        IndexOne(index, instance);
    } else if (count > kIndexFrom) {
        index = new PendingIndex;
        for (int32_t i = 0; i < count; ++i)
            IndexOne(index, items[i]);
    }
}

bool PendingInstanceList::Remove(const CInstance* instance)
{
    // A long list knows what it holds: an instance it does not hold costs no scan.
    if (index != nullptr && index->listed.Find(instance) == nullptr)
        return false;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != instance)
            items[kept++] = items[i];
    const bool found = kept != count;
    if (found)
        InstanceWalks_Changed();
    count = kept;
    if (found && index != nullptr)
        index->listed.Remove(instance);
    return found;
}

void PendingInstanceList::Clear()
{
    InstanceWalks_Changed();
    if (index != nullptr)
        for (int32_t i = 0; i < count; ++i)
            index->listed.Remove(items[i]);
    count = 0;
}

void PendingInstanceList::Free()
{
    InstanceWalks_Changed();
    delete index;
    index = nullptr;
    MemoryManager::Free(items);
    items = nullptr;
    count = capacity = 0;
}

void PendingLists_Remove(CInstance* instance)
{
    if (g_ActivationChanges.count > 0) {
        g_ActivationChanges.Remove(instance);
        if (g_InstanceWorld.unlinkFromRoom)
            g_InstanceWorld.unlinkFromRoom(instance);
    }
    g_DepthChanges.Remove(instance);
    g_ObjectChanges.Remove(instance);
}

void PendingLists_Clear()
{
    g_ObjectChanges.Clear();
    g_DepthChanges.Clear();
}
