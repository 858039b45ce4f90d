// The layer system's hot paths: an element added to a layer and removed again through the
// pools (no memory-manager or C library allocation once warm), and a find/insert/remove mix
// on a room's integer-keyed map.
#include "../allocation_count.h"

#include <benchmark/benchmark.h>

#include "core/containers/open_hash_map.h"
#include "world/gamefile/header.h"
#include "world/layers/layer_manager.h"
#include "world/rooms/room.h"

namespace {

void BM_ElementAddRemovePair(benchmark::State& state)
{
    CRoom room;
    CLayer* layer = CLayerManager::CreateLayer(&room, 0, nullptr);
    // Warm: the pools and the maps have their first batches.
    for (int i = 0; i < 64; ++i) {
        const int32_t id = CLayerManager::AddElement(&room, layer, CLayerManager::GetNewSpriteElement(), true);
        CLayerManager::RemoveElement(&room, id, false, false);
    }
    const int64_t mallocs = g_allocations.load();
    for (auto _ : state) {
        const int32_t id = CLayerManager::AddElement(&room, layer, CLayerManager::GetNewSpriteElement(), true);
        CLayerManager::RemoveElement(&room, id, false, false);
    }
    state.counters["allocations_per_pair"] = double(g_allocations.load() - mallocs) / double(state.iterations());
    room.FreeLayers();
}
BENCHMARK(BM_ElementAddRemovePair);

// 64 live ids in a 128-slot map, with ids that keep growing as elements come and go.
void BM_MapFindInsertRemove(benchmark::State& state)
{
    OpenHashMap<int32_t, void*> map(128);
    int32_t next = 0;
    for (; next < 64; ++next)
        map.Insert(next, &map);
    int64_t found = 0;
    for (auto _ : state) {
        for (int32_t k = next - 64; k < next; k += 4)
            found += map.Find(k) != nullptr;
        map.Remove(next - 64);
        map.Insert(next, &map);
        ++next;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * 18);   // 16 finds, a remove and an insert
}
BENCHMARK(BM_MapFindInsertRemove);

}  // namespace
