// Instance queries and region activation over a room of 10,000 instances of 50 objects: ns per
// call of instance_number, instance_exists and instance_nearest (for "all" and for one object),
// and ns per instance of one instance_deactivate_region plus one instance_activate_region with
// the step's list update after them, with the C library allocations counted per step (the
// memory manager is left without its pools, so each block is one such call): none once the
// gathering and activation lists have grown.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "builtins/registration.h"
#include "gamebuild/description.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "world/run/frame_step.h"
#include "world/run/game_flow.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"

#include "../allocation_count.h"
#include "../game_load.h"

namespace {

constexpr int kObjects = 50;
constexpr int kInstances = 10000;

std::string Description()
{
    std::string text = "name queries_bench\n";
    for (int i = 0; i < kObjects; ++i)
        text += "object obj_" + std::to_string(i) + "\nend\n";
    text += "room rm_bench\n  size 640 480\n";
    for (int i = 0; i < kInstances; ++i)
        text += "  instance obj_" + std::to_string(i % kObjects) + " " + std::to_string(i % 640) + " " +
                std::to_string(i / 640 * 16) + "\n";
    text += "end\n";
    return text;
}

// The game loaded and its room running for the life of the program.
struct Room {
    std::vector<uint8_t> image;
    bool ok = false;
    Room()
    {
        image = gb::make_game(Description());
        ok = Bench_StartGame(image);
    }
};

Room& TheRoom()
{
    static Room room;
    return room;
}

ScriptValue Real(double d)
{
    ScriptValue v;
    SetReal(v, d);
    return v;
}

// One built-in called again and again with fixed arguments.
void Query(benchmark::State& state, const char* name, std::vector<ScriptValue> args)
{
    if (!TheRoom().ok) {
        state.SkipWithError("the game did not load");
        return;
    }
    BuiltinFn fn = Bench_Builtin(name);
    ScriptValue result;
    for (auto _ : state) {
        SetReal(result, 0);
        fn(&result, nullptr, nullptr, int(args.size()), args.data());
        benchmark::DoNotOptimize(result.real);
    }
}

void InstanceNumberAll(benchmark::State& s) { Query(s, "instance_number", {Real(-3)}); }
void InstanceNumberObject(benchmark::State& s) { Query(s, "instance_number", {Real(7)}); }
void InstanceExistsObject(benchmark::State& s) { Query(s, "instance_exists", {Real(7)}); }
void InstanceExistsId(benchmark::State& s) { Query(s, "instance_exists", {Real(100000 + kInstances / 2)}); }
void InstanceNearestAll(benchmark::State& s) { Query(s, "instance_nearest", {Real(320), Real(240), Real(-3)}); }
void InstanceNearestObject(benchmark::State& s) { Query(s, "instance_nearest", {Real(320), Real(240), Real(7)}); }
BENCHMARK(InstanceNumberAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstanceNumberObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstanceExistsObject);
BENCHMARK(InstanceExistsId);
BENCHMARK(InstanceNearestAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstanceNearestObject)->Unit(benchmark::kMicrosecond);

// Each step deactivates the left half of the room and activates it again, then applies the
// activation list as the frame step does.
void RegionStep(benchmark::State& state)
{
    if (!TheRoom().ok) {
        state.SkipWithError("the game did not load");
        return;
    }
    BuiltinFn deactivate = Bench_Builtin("instance_deactivate_region");
    BuiltinFn activate = Bench_Builtin("instance_activate_region");
    ScriptValue off[6] = {Real(0), Real(0), Real(320), Real(480), Real(1), Real(0)};
    ScriptValue on[5] = {Real(0), Real(0), Real(320), Real(480), Real(1)};
    ScriptValue result;
    auto step = [&] {
        deactivate(&result, nullptr, nullptr, 6, off);
        activate(&result, nullptr, nullptr, 5, on);
        UpdateActiveLists();
    };
    step();   // the lists grow to their size once
    const int64_t before = g_allocations.load();
    for (auto _ : state)
        step();
    state.counters["allocations_per_step"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
    state.counters["per_instance"] = benchmark::Counter(
        double(kInstances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(RegionStep)->Unit(benchmark::kMicrosecond);

}  // namespace
