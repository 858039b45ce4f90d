// game_save_buffer into a grow buffer of 64 KB and of 64 MB, at the buffer's start: a room of
// 150 instances (a save of about 47 KB) and one of 5,000. A save costs what it writes, so the
// two sizes of buffer should cost about the same; the save's bytes are in the "save_bytes"
// counter. The memory manager's pools are on, as in the runner.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "gamebuild/description.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"

#include "../game_load.h"

namespace {

const char* kDescription = "name game_save_bench\n"
                           "sprite spr_box\n  entries none\n  size 16 16\nend\n"
                           "object obj_thing\n  sprite spr_box\nend\n"
                           "room rm_a\n  size 1024 1024\nend\n";

BenchGame& TheGame()
{
    static BenchGame game(kDescription);
    return game;
}

// The current room holds exactly n instances of the object, each with a few variables.
bool Populate(benchmark::State& state, int32_t n)
{
    if (!TheGame().ok) {
        state.SkipWithError("the game did not load");
        return false;
    }
    for (CInstance* i = g_CurrentRoom->activeHead; i != nullptr; i = i->i_next)
        i->Mark();
    g_CurrentRoom->RemoveMarkedInstances();
    for (int32_t k = 0; k < n; ++k)
        g_CurrentRoom->AddInstance(float((k * 37) % 1008), float((k * 53) % 1008), 0);
    return true;
}

const auto& Call = Bench_CallBuiltin;
const auto& R = Bench_Real;

// Arguments: the buffer's size in KB, the room's instances.
void BM_GameSaveBuffer(benchmark::State& state)
{
    const int32_t bytes = int32_t(state.range(0)) * 1024;
    if (!Populate(state, int32_t(state.range(1))))
        return;
    const double buffer = Call("buffer_create", {R(bytes), R(1), R(1)});
    double answer = 1;
    for (auto _ : state) {
        Call("buffer_seek", {R(buffer), R(0), R(0)});
        answer = Call("game_save_buffer", {R(buffer)});
        if (answer != 1)
            break;
    }
    if (answer != 1)
        state.SkipWithError("the save was not written");
    state.counters["save_bytes"] = Call("buffer_tell", {R(buffer)});
    Call("buffer_delete", {R(buffer)});
}
BENCHMARK(BM_GameSaveBuffer)
    ->ArgNames({"buffer_kb", "instances"})
    ->Args({64, 150})
    ->Args({64 * 1024, 150})
    ->Args({64, 5000})
    ->Args({64 * 1024, 5000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
