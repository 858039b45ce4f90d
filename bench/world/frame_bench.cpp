// The frame step over a room of 10,000 instances of 50 objects, with a step event on every
// object and with no events at all: the cost of one step per instance.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../game_load.h"
#include "builtins/registration.h"
#include "gamebuild/description.h"
#include "vm/code/code.h"
#include "world/run/frame_step.h"
#include "world/run/game_flow.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/rooms/room_table.h"

namespace {

constexpr int kObjects = 50;
constexpr int kInstances = 10000;

std::string Description(bool withStepEvents)
{
    std::string text = "name frame_bench\n";
    for (int i = 0; i < kObjects; ++i) {
        text += "object obj_" + std::to_string(i) + "\n";
        if (withStepEvents)
            text += "  event create\n    push.i 0\n    pop.v.i self.n\n  end\n"
                    "  event step\n    push.v self.n\n    push.i 1\n    conv.i.v\n    add.v.v\n"
                    "    pop.v.v self.n\n  end\n";
        text += "end\n";
    }
    text += "room rm_bench\n  size 640 480\n";
    for (int i = 0; i < kInstances; ++i)
        text += "  instance obj_" + std::to_string(i % kObjects) + " " + std::to_string(i % 640) + " " +
                std::to_string(i / 640) + "\n";
    text += "end\n";
    return text;
}

void FrameStep(benchmark::State& state)
{
    const bool withStepEvents = state.range(0) != 0;
    std::vector<uint8_t> image = gb::make_game(Description(withStepEvents));
    if (!Bench_StartGame(state, image))
        return;
    for (auto _ : state)
        DoAStep();
    // Seconds per instance (shown with its SI prefix, "n" for nanoseconds).
    state.counters["per_instance"] = benchmark::Counter(
        double(kInstances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Run_GameEnd();
    Loader_FreeGameData();
}
BENCHMARK(FrameStep)->Arg(1)->Arg(0)->ArgName("step_events")->Unit(benchmark::kMicrosecond);

}  // namespace
