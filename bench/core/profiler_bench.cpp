// The profiler's cost per marker pair (Begin and End) in a wide tree (many children under one
// node: the child search walks them) and at the bottom of a deep tree.
#include <benchmark/benchmark.h>

#include "core/system/clock.h"
#include "core/system/profiler.h"

namespace {

void StartProfiling()
{
    Timing_Init();
    Profiler::Init("", 0, false);
    Profiler::SetCapture(true);
    Profiler::FrameStart();
}

void BM_MarkerPairWide(benchmark::State& state)
{
    StartProfiling();
    const int32_t width = int32_t(state.range(0));
    for (int32_t id = 0; id < width; ++id) {
        Profiler::Begin(kProfileCode, id);
        Profiler::End();
    }
    int32_t id = 0;
    for (auto _ : state) {
        Profiler::Begin(kProfileCode, id);
        Profiler::End();
        id = id + 1 == width ? 0 : id + 1;
    }
    Profiler::Shutdown();
}
BENCHMARK(BM_MarkerPairWide)->Arg(1)->Arg(16)->Arg(256);

void BM_MarkerPairDeep(benchmark::State& state)
{
    StartProfiling();
    const int32_t depth = int32_t(state.range(0));
    for (int32_t d = 0; d < depth; ++d)
        Profiler::Begin(kProfileCode, d);
    for (auto _ : state) {
        Profiler::Begin(kProfileBuiltin, 7);
        Profiler::End();
    }
    Profiler::EndTo(0);
    Profiler::Shutdown();
}
BENCHMARK(BM_MarkerPairDeep)->Arg(8)->Arg(64)->Arg(512);

}  // namespace
