// Instance-id lookup: the id map with 1k, 10k and 100k instances, ids handed out in order as
// the rooms do, looked up in a shuffled order (hits) and beyond the last id (misses).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "world/instances/instance.h"
#include "world/instances/object.h"

namespace {

struct Population {
    std::vector<CInstance*> instances;
    std::vector<int32_t> order;

    explicit Population(int n)
    {
        Object_Init();
        const int32_t object = Object_Add();
        for (int i = 0; i < n; ++i) {
            auto* instance = new CInstance(float(i), 0, kFirstInstanceId + i, object, true);
            Instance_AddToIdMap(instance);
            instances.push_back(instance);
            order.push_back(kFirstInstanceId + i);
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    }
    ~Population()
    {
        Instance_FreeAll();
        Object_Free();
    }
};

void BM_InstanceFindHit(benchmark::State& state)
{
    Population p(int(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Instance_Find(p.order[k]));
        if (++k == p.order.size())
            k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstanceFindHit)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_InstanceFindMiss(benchmark::State& state)
{
    Population p(int(state.range(0)));
    int32_t id = kFirstInstanceId + int32_t(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Instance_Find(id));
        if (++id == kFirstInstanceId + 2 * int32_t(state.range(0)))
            id = kFirstInstanceId + int32_t(state.range(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstanceFindMiss)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
