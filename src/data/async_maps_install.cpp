// The ds_map answers of the async requests' map link.
#include "data/async_maps_install.h"

#include <new>

#include "core/memory/memory.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "platform/system/async_maps.h"
#include "vm/calls/builtin_table.h"

namespace {

// Gives async requests a table of functions through which they create, fill and destroy ds_maps.
// The install function must run before the link is used. Create and AddText take no lock
// themselves, while CreateWithPairs takes the mutex on its own.
int32_t Create()
{
    CDS_Map* map = new (std::nothrow) CDS_Map(256);
    if (map == nullptr || map->BucketCount() == 0) {
        delete map;
        Function_ReportRefusal();
        return -1;
    }
    return g_DsMaps.Add(map);
}

bool AddText(int32_t index, const char* key, const char* text)
{
    CDS_Map* map = g_DsMaps.Get(index);
    // A map that no longer exists counts as success; false means only that the pair could not be
    // stored.
    return map == nullptr || map->PutPair(key, 0.0, text);
}

int32_t CreateWithPairs(int32_t n, const AsyncMapPair* pairs)
{
    CDS_Map* map = new (std::nothrow) CDS_Map();
    bool whole = map != nullptr && map->BucketCount() != 0;
    for (int32_t i = 0; whole && i < n; ++i)
        whole = map->PutPair(pairs[i].key, pairs[i].real, pairs[i].text);
    int32_t id = -1;
    if (whole) {
        // The map is filled before it is registered, so the mutex is needed only for the Add.
        DsMutexHold hold;
        id = g_DsMaps.Add(map);
    } else {
        delete map;
    }
    if (id < 0)
        MemoryManager::OnRefused();
    return id;
}

}  // namespace

void AsyncMaps_Install()
{
    AsyncMapLink& l = g_AsyncMapLink;
    l.lock = DsMutex_Lock;
    l.unlock = DsMutex_Unlock;
    l.create = Create;
    l.destroy = Ds_DestroyMapAt;
    l.addText = AddText;
    l.createWithPairs = CreateWithPairs;
}
