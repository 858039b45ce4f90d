// The asynchronous phase: a frame that dispatches 1,000 posted events with no listener (the
// maps made and destroyed included), and a frame over 100 running requests that only wait.
#include <benchmark/benchmark.h>

#include <vector>

#include "data/ds_native.h"
#include "world/events/async_dispatch.h"
#include "platform/system/async_request.h"

namespace {

void BM_FrameWith1000PostedEvents(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i)
            PostAsyncEvent(DsMap_CreateWithPairs(1, "i", double(i), nullptr), 70);
        state.ResumeTiming();
        HandleAsyncEvents();
    }
}
BENCHMARK(BM_FrameWith1000PostedEvents)->Unit(benchmark::kMicrosecond);

void BM_FrameWith100RunningRequests(benchmark::State& state)
{
    std::vector<HTTP_REQ_CONTEXT*> requests;
    for (int i = 0; i < 100; ++i)
        requests.push_back(new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false));
    for (auto _ : state)
        HandleAsyncEvents();
    for (HTTP_REQ_CONTEXT* r : requests)
        r->SetState(kRequestComplete);
    HandleAsyncEvents();
}
BENCHMARK(BM_FrameWith100RunningRequests);

}  // namespace
