// One tap through the gesture recogniser in a room of 10,000 instances that have the tap
// event: the press, the release that walks every instance to collect those under the finger
// (they have no sprite, so the point test is the cheap one) and queues the event, and the
// frame that ends the tap gesture. Allocations per tap are counted.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../allocation_count.h"
#include "../game_load.h"
#include "gamebuild/description.h"
#include "platform/input/input_state.h"
#include "world/run/game_flow.h"
#include "world/input/gesture.h"
#include "world/gamefile/header.h"
#include "world/gamefile/loader.h"

namespace {

int64_t s_now = 0;
int64_t Now() { return s_now; }
float Dpi() { return 96.0f; }

std::string Game()
{
    std::string text = "name gestures_bench\nmajor 2\n"
                       "object obj_tap\n  event gesture 0\n    exit.i\n  end\nend\n"
                       "room rm_bench\n  size 1600 1600\n";
    for (int i = 0; i < 10000; ++i)
        text += "  instance obj_tap " + std::to_string((i % 100) * 16) + " " + std::to_string((i / 100) * 16) + "\n";
    return text + "end\n";
}

void Finger(bool down, int64_t dt)
{
    s_now += dt;
    g_InputFrame.buttonDown[0][0] = down ? 1 : 0;
    g_InputFrame.deviceX[0] = g_InputFrame.deviceY[0] = 8;
    Gesture_Process();
}

void TapOverTenThousand(benchmark::State& state)
{
    std::vector<uint8_t> image = gb::make_game(Game());
    if (!Bench_StartGame(state, image))
        return;
    const GestureEnvironment saved = g_GestureEnvironment;
    g_GestureEnvironment = {Now, Dpi, Dpi};
    g_GameHeader.version2 = true;
    Finger(true, 0);    // the first tap makes the lists and maps grow to their size
    Finger(false, 10000);
    Finger(false, 1000000);
    const int64_t before = g_allocations.load();
    for (auto _ : state) {
        Finger(true, 10000);
        Finger(false, 10000);
        Finger(false, 1000000);
    }
    state.counters["allocations_per_tap"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
    Gesture_Shutdown();
    g_GestureEnvironment = saved;
    Run_GameEnd();
    Loader_FreeGameData();
}
BENCHMARK(TapOverTenThousand)->Unit(benchmark::kMicrosecond);

}  // namespace
