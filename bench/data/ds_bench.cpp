// Data structures: map set and find with 100,000 string keys in 256 buckets (ns per operation);
// a find_first / find_next walk over every key of a map of 1,000 and 8,000 string or real keys
// (ns per step);
// region, disk, sum and max over a 1000 x 1000 grid (ns per cell visited); ds_list_sort of 1k,
// 10k and 100k reals (the stable-sort path) and of 1k and 10k items with a NaN (the insertion
// sort), in ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_sequences.h"

namespace {

constexpr int kKeys = 100000;

struct Keys {
    std::vector<ScriptValue> keys;
    Keys()
    {
        keys.resize(kKeys);
        for (int i = 0; i < kKeys; ++i)
            InitValueString(&keys[size_t(i)], ("key" + std::to_string(i)).c_str());
    }
    ~Keys()
    {
        for (ScriptValue& k : keys)
            ReleaseValue(k);
    }
};

void BM_MapSet(benchmark::State& state)
{
    Keys k;
    CDS_Map map(256);
    ScriptValue v;
    SetReal(v, 1);
    for (const ScriptValue& key : k.keys)
        map.Add(key, v);
    size_t i = 0;
    for (auto _ : state) {
        map.Set(k.keys[i], v, nullptr);
        i = (i + 7919) % kKeys;
    }
}
BENCHMARK(BM_MapSet);

void BM_MapFind(benchmark::State& state)
{
    Keys k;
    CDS_Map map(256);
    ScriptValue v;
    SetReal(v, 1);
    for (const ScriptValue& key : k.keys)
        map.Add(key, v);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(k.keys[i]));
        i = (i + 7919) % kKeys;
    }
}
BENCHMARK(BM_MapFind);

void BM_MapAdd100k(benchmark::State& state)
{
    Keys k;
    ScriptValue v;
    SetReal(v, 1);
    for (auto _ : state) {
        CDS_Map map(256);
        for (const ScriptValue& key : k.keys)
            map.Add(key, v);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_MapAdd100k)->Unit(benchmark::kMillisecond);

// A walk over every key, first to last, as a game's ds_map_find_first / ds_map_find_next loop
// does; range(1) 0: string keys, 1: real keys (whole numbers, as instance ids are).
void BM_MapFindNextWalk(benchmark::State& state)
{
    const int n = int(state.range(0));
    CDS_Map map(256);
    ScriptValue v;
    SetReal(v, 1);
    for (int i = 0; i < n; ++i) {
        ScriptValue key;
        if (state.range(1) == 0)
            InitValueString(&key, ("key" + std::to_string(i)).c_str());
        else
            SetReal(key, 100000 + i);
        map.Add(key, v);
        ReleaseValue(key);
    }
    int steps = 0;
    for (auto _ : state) {
        steps = 0;
        for (const CDS_MapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(e->key))
            ++steps;
    }
    if (steps != n)
        state.SkipWithError("the walk did not visit every key");
    state.counters["per_step"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapFindNextWalk)->ArgNames({"keys", "real"})->Args({1000, 0})->Args({8000, 0})->Args({1000, 1})->Args({8000, 1})->Unit(benchmark::kMillisecond);

// ---- grid: time per cell visited ----

struct Grid {
    CDS_Grid g;
    Grid()
    {
        g.SetSize(1000, 1000);
        std::mt19937 rng(1);
        for (int x = 0; x < 1000; ++x)
            for (int y = 0; y < 1000; ++y) {
                ScriptValue v;
                SetReal(v, double(rng() % 1000));
                g.Set(x, y, v);
            }
    }
};

void BM_GridSetRegion(benchmark::State& state)
{
    Grid grid;
    ScriptValue v;
    SetReal(v, 2);
    for (auto _ : state)
        grid.g.ApplyRegion(DS_OP_ADD, 0, 0, 999, 999, v);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_GridSetRegion)->Unit(benchmark::kMillisecond);

void BM_GridSetDisk(benchmark::State& state)
{
    Grid grid;
    ScriptValue v;
    SetReal(v, 2);
    for (auto _ : state)
        grid.g.ApplyDisk(DS_OP_SET, 500, 500, 500, v);
    state.SetItemsProcessed(state.iterations() * 1000000);   // the disk's bounding square
}
BENCHMARK(BM_GridSetDisk)->Unit(benchmark::kMillisecond);

void BM_GridSum(benchmark::State& state)
{
    Grid grid;
    ScriptValue out;
    SetReal(out, 0);
    for (auto _ : state)
        grid.g.GetSum(&out, 0, 0, 999, 999);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_GridSum)->Unit(benchmark::kMillisecond);

void BM_GridMax(benchmark::State& state)
{
    Grid grid;
    ScriptValue out;
    SetReal(out, 0);
    for (auto _ : state)
        grid.g.GetMax(&out, 0, 0, 999, 999);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_GridMax)->Unit(benchmark::kMillisecond);

// ---- list sort ----

void BM_ListSort(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool withNaN = state.range(1) != 0;
    std::mt19937 rng(5);
    for (auto _ : state) {
        state.PauseTiming();
        CDS_List list;
        for (int i = 0; i < n; ++i) {
            ScriptValue v;
            SetReal(v, withNaN && i == n / 2 ? NAN : double(rng() % 100000));
            list.Add(v);
        }
        state.ResumeTiming();
        list.Sort(true);
    }
}
BENCHMARK(BM_ListSort)->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})->Args({1000, 1})->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
