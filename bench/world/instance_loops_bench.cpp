// Per-instance costs that must not grow with the number of instances, at 1,000 and 8,000 of
// them (collision-tree mode, 16 x 16 boxes spread over the room):
// - a room change that carries every instance (a persistent object) into the next room, ns per
//   carried instance (the copies made, the originals destroyed, the copies placed and freed);
// - an ascending instance_find(obj, i) loop for i = 0, 1, 2, ... over every instance of the
//   object, ns per call.
// The memory manager's pools are on, as in the runner.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "gamebuild/description.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/room_table.h"

#include "../game_load.h"

namespace {

// Collision-tree mode is option bit 26.
const char* kDescription = "name instance_loops_bench\n"
                           "option_flags 67108864\n"
                           "sprite spr_box\n  entries none\n  size 16 16\nend\n"
                           "object obj_keep\n  sprite spr_box\n  persistent 1\nend\n"
                           "object obj_plain\n  sprite spr_box\nend\n"
                           "room rm_a\n  size 1024 1024\nend\n"
                           "room rm_b\n  size 1024 1024\nend\n";

BenchGame& TheGame()
{
    static BenchGame game(kDescription);
    return game;
}

// The current room holds exactly n instances of the object (and nothing else), at spread-out
// places.
bool Populate(benchmark::State& state, int32_t object, int32_t n)
{
    if (!TheGame().ok) {
        state.SkipWithError("the game did not load");
        return false;
    }
    for (CInstance* i = g_CurrentRoom->activeHead; i != nullptr; i = i->i_next)
        i->Mark();
    g_CurrentRoom->RemoveMarkedInstances();
    for (int32_t k = 0; k < n; ++k)
        g_CurrentRoom->AddInstance(float((k * 37) % 1008), float((k * 53) % 1008), object);
    return true;
}

void BM_RoomChangeCarrying(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    if (!Populate(state, 0, n))
        return;
    const int32_t rooms[2] = {Room_Find("rm_a"), Room_Find("rm_b")};
    int32_t next = g_RunGlobals.room == rooms[0] ? 1 : 0;
    for (auto _ : state) {
        SwitchRoom(rooms[next]);
        next ^= 1;
    }
    if (g_CurrentRoom->activeCount != n)
        state.SkipWithError("the instances were not all carried");
    state.counters["per_instance"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoomChangeCarrying)->Arg(1000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_InstanceFindLoop(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    if (!Populate(state, 1, n))
        return;
    BuiltinFn find = Bench_Builtin("instance_find");
    ScriptValue args[2];
    SetReal(args[0], 1);
    ScriptValue result;
    double last = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < n; ++i) {
            SetReal(args[1], i);
            find(&result, nullptr, nullptr, 2, args);
        }
        last = result.real;
    }
    if (last == double(-4))
        state.SkipWithError("the loop did not find every instance");
    state.counters["per_call"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InstanceFindLoop)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
