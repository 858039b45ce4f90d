// The input phases of a frame over a room of 10,000 instances of 50 objects that have a
// keyboard event for a held key and mouse enter and leave events: the frame start, the
// keyboard phase and the mouse phase. Also the frame start alone, which allocates nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../allocation_count.h"
#include "../game_load.h"
#include "builtins/registration.h"
#include "gamebuild/description.h"
#include "platform/input/input_keys.h"
#include "platform/input/input_state.h"
#include "assets/game_file.h"
#include "world/run/game_flow.h"
#include "world/input/input_dispatch.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"

namespace {

constexpr int kObjects = 50;
constexpr int kInstances = 10000;

std::string Description()
{
    // Event code that stores 1 in one instance variable, so the handlers do little and the
    // measurement is mostly dispatch.
    auto set = [](const char* name) { return std::string("    push.i 1\n    pop.v.i self.") + name + "\n"; };
    std::string text = "name input_bench\n";
    for (int i = 0; i < kObjects; ++i)
        text += "object obj_" + std::to_string(i) + "\n  event keyboard 65\n" + set("held") + "  end\n  event mouse 10\n" +
                set("entered") + "  end\n  event mouse 11\n" + set("left") + "  end\nend\n";
    text += "room rm_bench\n  size 640 480\n";
    // Spreads instances evenly, 200 per object, one pixel apart in rows of 640. Instance 1000 is
    // an obj_0 at x 360, y 1; the last row is y 15.
    for (int i = 0; i < kInstances; ++i)
        text += "  instance obj_" + std::to_string(i % kObjects) + " " + std::to_string(i % 640) + " " +
                std::to_string(i / 640) + "\n";
    return text + "end\n";
}

void InputPhases(benchmark::State& state)
{
    std::vector<uint8_t> image = gb::make_game(Description());
    if (!Bench_StartGame(state, image))
        return;
    IO_ResetKeyMap();
    // Pressed once with no release sent, so the key stays held for the whole loop and the keyboard
    // event has work in every frame.
    IO_PendingKeyDown(65);
    // Taken after the game has loaded, so the load's allocations stay out of the per-frame
    // average.
    const int64_t before = g_allocations.load();
    for (auto _ : state) {
        IO_StartFrame();
        HandleKeyboard();
        HandleMouseAt(float(state.iterations() % 640), 5.0f);
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    // The rate is instances times iterations per second, and inverting it gives time per instance:
    // a frame of 1 ms shows as 100 ns.
    state.counters["per_instance"] = benchmark::Counter(
        double(kInstances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The game is ended before the data it runs on is freed.
    Run_GameEnd();
    Loader_FreeGameData();
}
BENCHMARK(InputPhases)->Unit(benchmark::kMicrosecond);

void FrameStart(benchmark::State& state)
{
    IO_ResetKeyMap();
    const int64_t before = g_allocations.load();
    for (auto _ : state) {
        // Key, character and button are sent anew in every pass, so each frame start has fresh
        // input to take in. These calls lie inside both the timing and the allocation count.
        IO_PendingKeyDown(65);
        IO_TypeChar('a');
        X11_OnButtonDown(1, 0, 0);
        IO_StartFrame();
        // Keeps the compiler from dropping the string read as an unused result.
        benchmark::DoNotOptimize(IO_GetKeyboardString());
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FrameStart);

}  // namespace
