// Performing one event for one instance, the road every step, alarm and user event takes: an
// event whose object has no handler for it, and a handler of one instruction (the lookup, the
// current-event state, the run's entry and exit around a single dispatch).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../game_load.h"
#include "builtins/registration.h"
#include "gamebuild/description.h"
#include "world/run/game_flow.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"

namespace {

constexpr int32_t kUserEventZero = 10;   // other event 10: user event 0

const char* const kGame = "name perform_event_bench\n"
                          "object obj_one\n"
                          "  event step\n    exit.i\n  end\n"
                          "end\n"
                          "room rm_bench\n  size 64 64\n  instance obj_one 0 0\nend\n";

void PerformOne(benchmark::State& state)
{
    const bool withHandler = state.range(0) != 0;
    std::vector<uint8_t> image = gb::make_game(kGame);
    if (!Bench_StartGame(state, image))
        return;
    CInstance* instance = Run_ActiveHead();
    if (instance == nullptr) {
        state.SkipWithError("the room has no instance");
        return;
    }
    const int32_t type = withHandler ? kEventStep : kEventOther;
    const int32_t number = withHandler ? 0 : kUserEventZero;
    for (auto _ : state)
        PerformInstanceEvent(instance, instance, type, number);
    Run_GameEnd();
    Loader_FreeGameData();
}
BENCHMARK(PerformOne)->Arg(0)->Arg(1)->ArgName("handler");

}  // namespace
