// The Steam layer's per-frame update when nothing is pending (the usual frame): with Steam off,
// and with the stand-in client library loaded and the connection up. Reported as time per
// frame and allocations per frame (expected 0).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "../allocation_count.h"
#include "services/steam.h"
#include "world/gamefile/header.h"

namespace {

void Frames(benchmark::State& state)
{
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = g_allocations.load();
        Steam_Update();
        allocations += g_allocations.load() - before;
    }
    state.counters["allocations/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

void BM_SteamUpdateOff(benchmark::State& state)
{
    Frames(state);
}
BENCHMARK(BM_SteamUpdateOff);

void BM_SteamUpdateStandIn(benchmark::State& state)
{
    // Loaded first by its path, the stand-in is then found by its bare name like the library.
    static void* standin = dlopen(RUNNER_STEAM_STANDIN, RTLD_NOW | RTLD_GLOBAL);
    if (!standin) {
        state.SkipWithError("the stand-in library was not built");
        return;
    }
    g_GameHeader.steamAppId = uint32_t(-480);
    Steam_Init();
    if (!Steam_IsInitialised()) {
        state.SkipWithError("the connection did not start");
        return;
    }
    Frames(state);
    Steam_Shutdown();
}
BENCHMARK(BM_SteamUpdateStandIn);

}  // namespace
