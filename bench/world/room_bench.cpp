// Cost of re-placing instances after depth changes: every instance of a room changes depth
// every step. The room's pass sorts the changed instances once and walks the list once; for
// contrast, placing them back one at a time walks from the tail for each; and the whole path
// of a step, from queueing each change in the pending list to the pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/rooms/room.h"

namespace {

// A running room of n instances without objects, at spread-out depths.
struct Crowd {
    explicit Crowd(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            auto* instance = new CInstance(0, 0, 100001 + i, -1, false);
            instance->i_depth = float((i * 7919) % 1000);
            room.AddToActiveList(instance);
            instances.push_back(instance);
        }
    }
    // Every instance takes a new depth for the step.
    void ChangeDepths(int64_t step)
    {
        for (size_t i = 0; i < instances.size(); ++i)
            instances[i]->i_depth = float((int64_t(i) * 7919 + step * 104729) % 1000);
    }

    CRoom room;
    std::vector<CInstance*> instances;
};

void BM_DepthChangesAllAtOnce(benchmark::State& state)
{
    Crowd crowd(int32_t(state.range(0)));
    int64_t step = 0;
    for (auto _ : state) {
        crowd.ChangeDepths(++step);
        crowd.room.ApplyDepthChanges(crowd.instances.data(), int32_t(crowd.instances.size()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DepthChangesAllAtOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DepthChangesOneAtATime(benchmark::State& state)
{
    Crowd crowd(int32_t(state.range(0)));
    int64_t step = 0;
    for (auto _ : state) {
        crowd.ChangeDepths(++step);
        // Every instance changed: taking them all out leaves the list empty.
        crowd.room.activeHead = crowd.room.activeTail = nullptr;
        crowd.room.activeCount = 0;
        for (CInstance* instance : crowd.instances) {
            instance->i_next = instance->i_prev = nullptr;
            crowd.room.AddToActiveList(instance);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DepthChangesOneAtATime)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A step's changes as event code makes them: each queued without duplicates, then the pass.
void BM_DepthChangesQueued(benchmark::State& state)
{
    Crowd crowd(int32_t(state.range(0)));
    int64_t step = 0;
    for (auto _ : state) {
        crowd.ChangeDepths(++step);
        for (CInstance* instance : crowd.instances)
            g_DepthChanges.AddUnique(instance);
        crowd.room.ApplyDepthChanges(g_DepthChanges.items, g_DepthChanges.count);
        g_DepthChanges.Clear();
    }
    g_DepthChanges.Free();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DepthChangesQueued)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
