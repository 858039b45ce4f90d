// Making and keeping 1,000,000 short strings (texts of 6 to 11 bytes, each in a value of its
// own, as a game's list of names keeps them): ms per million made and released, and what the
// million kept holds: "bytes_per_string" of the memory manager (pool chunks included) and
// "rss_mib", the resident memory the first million added. The memory manager's pools are on,
// as in the runner, so a holder takes the cell of its pool's size class.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/memory/memory.h"
#include "script/value.h"

namespace {

constexpr int kStrings = 1000000;

double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void MakeAll(std::vector<ScriptValue>& values, const std::vector<std::string>& texts)
{
    for (int i = 0; i < kStrings; ++i)
        InitValueString(&values[size_t(i)], texts[size_t(i)].c_str());
}

void ReleaseAll(std::vector<ScriptValue>& values)
{
    for (ScriptValue& v : values)
        ReleaseValue(v);
}

// The texts, the values and what the first million made held, once per process: the pools
// keep their cells for the later runs.
struct Strings {
    std::vector<std::string> texts;
    std::vector<ScriptValue> values;
    double bytesPerString = 0;
    double rssMiB = 0;
    double firstMs = 0;

    Strings() : values(kStrings)
    {
        MemoryManager::Init();
        texts.reserve(kStrings);
        for (int i = 0; i < kStrings; ++i)
            texts.push_back("name" + std::to_string(i * 7 % 9999999));
        for (ScriptValue& v : values)
            SetUndefined(v);
        const int64_t heldBefore = MemoryManager::GetTotalMemory();
        const double rssBefore = ResidentMiB();
        const auto start = std::chrono::steady_clock::now();
        MakeAll(values, texts);
        firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        bytesPerString = double(MemoryManager::GetTotalMemory() - heldBefore) / kStrings;
        rssMiB = ResidentMiB() - rssBefore;
        ReleaseAll(values);
    }
};

void BM_MakeAndKeepShortStrings(benchmark::State& state)
{
    static Strings s;
    std::vector<ScriptValue>& values = s.values;
    const std::vector<std::string>& texts = s.texts;
    state.counters["bytes_per_string"] = s.bytesPerString;
    state.counters["rss_mib"] = s.rssMiB;
    state.counters["first_ms"] = s.firstMs;
    for (auto _ : state) {
        MakeAll(values, texts);
        benchmark::DoNotOptimize(values.data());
        ReleaseAll(values);
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_MakeAndKeepShortStrings)->Unit(benchmark::kMillisecond);

}  // namespace
