// The legacy file appended to: file_open_append of a 300 MB log in the save area, one
// file_write_string and file_close, timed per call (the log grows by one line per iteration).
// The save area lies below a temporary HOME on the disc of /tmp.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../fuzz/builtin_calls.h"
#include "builtins/groups.h"
#include "platform/files/save_area.h"

namespace {

using builtin_calls::Call;
using builtin_calls::Text;
using Clock = std::chrono::steady_clock;

constexpr size_t kLogBytes = size_t(300) << 20;

// The save area with a 300 MB log in it, made once; removed at exit.
void PrepareLog()
{
    static bool made = false;
    if (made) return;
    made = true;
    static char root[] = "/tmp/bench_legacy_XXXXXX";
    if (mkdtemp(root) == nullptr) std::abort();
    setenv("HOME", root, 1);
    SaveArea_SetGameName("bench_legacy");
    const std::string path = GetSavePrePend() + "big.log";
    std::string chunk;
    while (chunk.size() < (1 << 20)) chunk += "a line of the game's log, about fifty bytes long\n";
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    for (size_t written = 0; written < kLogBytes; written += chunk.size()) std::fwrite(chunk.data(), 1, chunk.size(), out);
    std::fclose(out);
    std::atexit([] { std::system((std::string("rm -rf '") + root + "'").c_str()); });
    int32_t index;
    if (!Function_Find("file_open_append", &index)) Function_File_Init();
    builtin_calls::QuietErrors();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_LegacyAppendTo300MB(benchmark::State& state)
{
    PrepareLog();
    double openAndWrite = 0, close = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Call("file_open_append", {Text("big.log")});
        Call("file_write_string", {Text("one more line\n")});
        const Clock::time_point written = Clock::now();
        Call("file_close", {});
        const Clock::time_point closed = Clock::now();
        openAndWrite += Seconds(written - start);
        close += Seconds(closed - written);
        state.SetIterationTime(Seconds(closed - start));
    }
    const double n = double(state.iterations());
    state.counters["open_write_ms"] = openAndWrite / n * 1e3;
    state.counters["close_ms"] = close / n * 1e3;
}

BENCHMARK(BM_LegacyAppendTo300MB)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
