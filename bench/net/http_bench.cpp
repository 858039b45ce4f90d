// HTTP transfers from the tests' loopback web server: a GET of 1 MB and of 50 MB from HTTP_Get
// to the request's completion, HTTP_Tick called in a loop. Reports the time per transfer,
// MB/s, and the bytes that response-buffer growth copied per body byte (it stays below 2 when
// the buffer at least doubles, whatever the body's size).
#include <benchmark/benchmark.h>

#include <string>

#include "net/http_request.h"
#include "net/http_server_support.h"
#include "platform/system/async_request.h"

#include "net/http_server_support.cpp"

namespace {

TestHttpServer& Server()
{
    static TestHttpServer server;
    return server;
}

void BM_HttpGet(benchmark::State& state)
{
    if (!Server().Running()) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    const int64_t size = state.range(0);
    const std::string url = Server().Url("/size/" + std::to_string(size));
    int64_t copied = 0;
    for (auto _ : state) {
        const int64_t before = g_HttpGrowthBytesCopied;
        HTTP_REQ_CONTEXT* r = HTTP_Get(url.c_str(), 0, nullptr, nullptr, nullptr);
        while (r->State() != kRequestComplete)
            HTTP_Tick();
        if (r->received != size || r->transferFailed)
            state.SkipWithError("incomplete transfer");
        copied += g_HttpGrowthBytesCopied - before;
        HTTP_Discard(r);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["copied_per_byte"] = double(copied) / double(state.iterations() * size);
}
BENCHMARK(BM_HttpGet)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HttpGet)->Arg(50 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
