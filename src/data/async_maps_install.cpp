// The ds_map answers of the async requests' map link.
#include "data/async_maps_install.h"

#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "platform/system/async_maps.h"

namespace {

int32_t Create() { return g_DsMaps.Add(new CDS_Map(256)); }

void AddText(int32_t index, const char* key, const char* text)
{
    if (CDS_Map* map = g_DsMaps.Get(index)) map->AddPair(key, 0.0, text);
}

int32_t CreateWithPairs(int32_t n, const AsyncMapPair* pairs)
{
    CDS_Map* map = new CDS_Map();
    for (int32_t i = 0; i < n; ++i) map->AddPair(pairs[i].key, pairs[i].real, pairs[i].text);
    DsMutexHold hold;
    return g_DsMaps.Add(map);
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
