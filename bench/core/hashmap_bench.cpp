// Hash-map benchmarks: the open-addressing map with integer and string keys and the chained
// map, against std::unordered_map, for inserts and for hit and miss lookups.
#include "core/containers/hash.h"
#include "core/containers/open_hash_map.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Runs the same insert and lookup loops over each map, with the input made by Keys and Names
// outside the timed part. Fixed seeds give the compared maps identical integer keys. The find
// benchmarks fill a map once, then add up the hits and pass the sum to DoNotOptimize, so that the
// lookups cannot be dropped. SetItemsProcessed turns the loops into operations per second.
std::vector<int32_t> Keys(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> keys(static_cast<size_t>(n));
    for (int32_t& k : keys)
        k = int32_t(rng() & 0x3FFFFFFF);
    return keys;
}

// The names share a 14-character prefix and differ only in the number after it, so comparing two
// of them has to go past that prefix.
std::vector<std::string> Names(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("variable_name_" + std::to_string(i));
    return names;
}

void BM_OpenHashMapIntInsert(benchmark::State& state)
{
    auto keys = Keys(int(state.range(0)), 1);
    for (auto _ : state) {
        // Built inside the loop, so construction, any growth from this small start and destruction
        // are all part of the insert time.
        OpenHashMap<int32_t, int> map(8);
        for (size_t i = 0; i < keys.size(); ++i)
            map.InsertIntKey(keys[i], int(i));
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMapIntInsert(benchmark::State& state)
{
    auto keys = Keys(int(state.range(0)), 1);
    for (auto _ : state) {
        // Also built afresh on each pass, to match the open-addressing benchmark.
        std::unordered_map<int32_t, int> map;
        for (size_t i = 0; i < keys.size(); ++i)
            map[keys[i]] = int(i);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Half the lookups hit, half miss.
void BM_OpenHashMapIntFind(benchmark::State& state)
{
    auto keys = Keys(int(state.range(0)), 1);
    // Another seed gives other keys. With 10,000 keys among about 1.07 billion values, a chance
    // hit is roughly one in 100,000 lookups.
    auto misses = Keys(int(state.range(0)), 2);
    OpenHashMap<int32_t, int> map(8);
    for (size_t i = 0; i < keys.size(); ++i)
        map.InsertIntKey(keys[i], int(i));
    for (auto _ : state) {
        int found = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            found += map.Find(keys[i]) != nullptr;
            found += map.Find(misses[i]) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    // Times two, because each index makes one hit lookup and one miss lookup.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_UnorderedMapIntFind(benchmark::State& state)
{
    auto keys = Keys(int(state.range(0)), 1);
    auto misses = Keys(int(state.range(0)), 2);
    std::unordered_map<int32_t, int> map;
    for (size_t i = 0; i < keys.size(); ++i)
        map[keys[i]] = int(i);
    for (auto _ : state) {
        int found = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            // count leaves the map unchanged; operator[] would insert the missing keys and turn
            // later misses into hits.
            found += map.count(keys[i]) != 0;
            found += map.count(misses[i]) != 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_OpenHashMapStringFind(benchmark::State& state)
{
    auto names = Names(int(state.range(0)));
    // The keys are passed as pointers into names, which is not changed while the map is in use, so
    // the pointers stay valid.
    OpenHashMap<const char*, int> map(128);
    for (size_t i = 0; i < names.size(); ++i)
        map.Insert(names[i].c_str(), int(i));
    auto lookups = names; // other addresses: the text is hashed and compared
    for (auto _ : state) {
        int found = 0;
        for (const std::string& name : lookups)
            found += map.Find(name.c_str()) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMapStringFind(benchmark::State& state)
{
    auto names = Names(int(state.range(0)));
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < names.size(); ++i)
        map[names[i]] = int(i);
    // Separate copies, as in the open-addressing version, so both maps look up text at other
    // addresses.
    auto lookups = names;
    for (auto _ : state) {
        int found = 0;
        for (const std::string& name : lookups)
            found += map.count(name) != 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ChainedHashFind(benchmark::State& state)
{
    auto keys = Keys(int(state.range(0)), 1);
    Hash<int, false> map(512);
    // The map takes pointers, and one shared target is enough because the loop only tests for
    // non-null.
    static int value;
    for (int32_t k : keys)
        map.Insert(k, &value);
    for (auto _ : state) {
        int found = 0;
        // Only inserted keys are looked up, so unlike the integer benchmarks above this one
        // measures hits alone.
        for (int32_t k : keys)
            found += map.Find(k) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

// Rival maps run at the same sizes so that their rows compare directly; the chained map has sizes
// of its own.
BENCHMARK(BM_OpenHashMapIntInsert)->Arg(100)->Arg(10000);
BENCHMARK(BM_UnorderedMapIntInsert)->Arg(100)->Arg(10000);
BENCHMARK(BM_OpenHashMapIntFind)->Arg(100)->Arg(10000);
BENCHMARK(BM_UnorderedMapIntFind)->Arg(100)->Arg(10000);
BENCHMARK(BM_OpenHashMapStringFind)->Arg(100)->Arg(2000);
BENCHMARK(BM_UnorderedMapStringFind)->Arg(100)->Arg(2000);
BENCHMARK(BM_ChainedHashFind)->Arg(500)->Arg(5000);
