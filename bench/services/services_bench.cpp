// The platform-service layer's per-frame hooks when nothing is pending (the usual frame): the
// tick (achievement queue and pause bookkeeping), the purchase events and the script callbacks.
// Reported as time per frame and allocations per frame (expected 0).
#include <benchmark/benchmark.h>

#include "../allocation_count.h"
#include "services/iap_store.h"
#include "services/platform_services.h"
#include "services/script_callbacks.h"

namespace {

void BM_IdleServiceHooks(benchmark::State& state)
{
    // First calls make the layer's mutexes and tables.
    PlatformServices_Tick();
    IAP_ProcessEvents();
    ScriptCallbackQueue_Run();
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = g_allocations.load();
        PlatformServices_Tick();
        IAP_ProcessEvents();
        ScriptCallbackQueue_Run();
        allocations += g_allocations.load() - before;
    }
    state.counters["allocations/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}
BENCHMARK(BM_IdleServiceHooks);

}  // namespace
