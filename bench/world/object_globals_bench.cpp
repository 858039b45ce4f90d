// An object-globals world beside the same ordinary one: the frame step over 1,000 and 8,000 idle
// instances of one object with 0 and 10 variables (the collection that opens the object-globals
// frame included), that collection alone, a frame whose step makes and destroys 1,000 instances,
// making 1,000 instances from native code, and a frame whose controller reads every instance's
// built-in x through a value (`inst["x"]`) beside the same frame reading a variable of theirs,
// and the frame reading `inst.x` before and after a save and a load of the game.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "../game_load.h"
#include "gamebuild/description.h"
#include "script/variable_names.h"
#include "vm/run/gc.h"
#include "vm/variables/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/instances/object_runtime.h"
#include "world/rooms/room.h"
#include "world/run/collector.h"
#include "world/run/frame_step.h"
#include "world/run/run_commands.h"
#include "world/variables/builtin_globals.h"

namespace {

constexpr int kChurn = 1000;

// obj_idle sets its variables in its create event; obj_churn's step makes kChurn instances of
// obj_thing and destroys each at once; the room holds `idle` instances of obj_idle and, with
// churn, one obj_churn.
std::string Description(bool objectGlobals, int64_t idle, int64_t variables, bool churn)
{
    std::string text = "name object_globals_bench\n";
    if (objectGlobals)
        text += "flags 0x8000\n";
    text += "object obj_idle\n  event create\n";
    for (int64_t v = 0; v < variables; ++v)
        text += "    push.i " + std::to_string(v) + "\n    pop.v.i self.v" + std::to_string(v) + "\n";
    text += "  end\nend\nobject obj_thing\nend\n";
    text += "object obj_churn\n  event step\n"
            "    push.i 0\n    pop.v.i global.i\n"
            "  next:\n"
            "    push.v global.i\n    push.i " + std::to_string(kChurn) + "\n    conv.i.v\n    set.v.v lt\n    bf leave\n"
            "    push.i obj_thing\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
            "    push.i 0\n    conv.i.v\n    call.i instance_create_depth 4\n"
            "    call.i instance_destroy 1\n    popz.v\n"
            "    push.v global.i\n    push.i 1\n    conv.i.v\n    add.v.v\n    pop.v.v global.i\n    b next\n"
            "  leave:\n  end\nend\n";
    text += "room rm_bench\n  size 640 480\n";
    for (int64_t i = 0; i < idle; ++i)
        text += "  instance obj_idle " + std::to_string(i % 640) + " " + std::to_string(i / 640) + "\n";
    if (churn)
        text += "  instance obj_churn 0 0\n";
    text += "end\n";
    return text;
}

void PerItem(benchmark::State& state, const char* name, double items)
{
    state.counters[name] =
        benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The game started with what the runner's start-up installs for an object-globals game: the
// built-in variables (the accessors' getters and setters), the collector in the frame step and
// the object runtime.
bool Start(benchmark::State& state, std::vector<uint8_t>& image)
{
    BuiltinVariables_Install();
    Collector_Install();
    ObjectRuntime_Install();
    Variable_InitBuiltIns();
    return Bench_StartGame(state, image);
}

void EndGame()
{
    Run_GameEnd();
    Loader_FreeGameData();
}

// Starts the described game, plays its first step, then times `timed` over it; the figure is
// per item.
void TimeAfterAStep(benchmark::State& state, const std::string& description, double items, void (*timed)())
{
    std::vector<uint8_t> image = gb::make_game(description);
    if (!Start(state, image))
        return;
    DoAStep();
    for (auto _ : state)
        timed();
    PerItem(state, "per_instance", items);
    EndGame();
}

// A frame of idle instances: og 0 ordinary, 1 object-globals.
void BM_IdleFrame(benchmark::State& state)
{
    const int64_t n = state.range(1);
    TimeAfterAStep(state, Description(state.range(0) != 0, n, state.range(2), false), double(n), DoAStep);
}
BENCHMARK(BM_IdleFrame)
    ->ArgNames({"og", "n", "vars"})
    ->ArgsProduct({{0, 1}, {1000, 8000}, {0, 10}})
    ->Unit(benchmark::kMicrosecond);

// The collection alone over a room of idle instances (object-globals only).
void BM_Collect(benchmark::State& state)
{
    const int64_t n = state.range(0);
    TimeAfterAStep(state, Description(true, n, state.range(1), false), double(n), GC_Collect);
}
BENCHMARK(BM_Collect)->ArgNames({"n", "vars"})->ArgsProduct({{0, 1000, 8000}, {0, 10}})->Unit(benchmark::kMicrosecond);

// A frame whose step makes and destroys kChurn instances (the husks an object-globals game
// keeps are collected by the next frame's collection).
void BM_ChurnFrame(benchmark::State& state)
{
    TimeAfterAStep(state, Description(state.range(0) != 0, 0, 0, true), double(kChurn), DoAStep);
}
BENCHMARK(BM_ChurnFrame)->ArgName("og")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Making kChurn instances of an object with no events from native code; they are taken out and
// collected again untimed.
void BM_MakeInstances(benchmark::State& state)
{
    const bool og = state.range(0) != 0;
    std::vector<uint8_t> image = gb::make_game(Description(og, 0, 0, false));
    if (!Start(state, image))
        return;
    CInstance* made[kChurn];
    for (auto _ : state) {
        for (CInstance*& instance : made)
            instance = Command_InstanceCreateDepth(1, 0.0f, 0.0f, 0);
        state.PauseTiming();
        for (CInstance* instance : made)
            g_CurrentRoom->RemoveInstance(instance);
        GC_Collect();
        state.ResumeTiming();
    }
    PerItem(state, "per_instance", double(kChurn));
    EndGame();
}
BENCHMARK(BM_MakeInstances)->ArgName("og")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// obj_idle sets hp in its create event; obj_reader, placed after `count` of them, lists them in
// its create event (list[i] = instance_find(obj_idle, i)) and reads list[i][key] of each in its
// step, the key "x" (a built-in instance variable) or "hp"; with dot, list[i].x through the
// property form a compiled game's `inst.x` takes (which makes x one of the instance variables
// a save holds).
std::string ReaderDescription(int64_t count, const char* key, bool dot = false)
{
    const std::string read = dot ? std::string("    push.l.v local.i\n    conv.v.i\n    push.v global.list[]\n"
                                               "    push.v -9.") + key + "\n"
                                 : std::string("    push.s \"") + key + "\"\n    conv.s.v\n"
                                               "    push.l.v local.i\n    conv.v.i\n    push.v global.list[]\n"
                                               "    pushv.v -10\n";
    const std::string n = std::to_string(count);
    std::string text = "name object_globals_reads\nflags 0x8000\n"
                       "object obj_idle\n  event create\n    push.i 5\n    conv.i.v\n    pop.v.v self.hp\n  end\nend\n"
                       "object obj_reader\n  event create\n    .locals i\n"
                       "    push.i 0\n    pop.v.i local.i\n"
                       "  fill:\n"
                       "    push.l.v local.i\n    push.i " + n + "\n    conv.i.v\n    set.v.v lt\n    bf filled\n"
                       "    push.l.v local.i\n    push.i obj_idle\n    conv.i.v\n    call.i instance_find 2\n"
                       "    push.l.v local.i\n    conv.v.i\n    pop.v.v global.list[]\n"
                       "    push.l.v local.i\n    push.e 1\n    add.i.v\n    pop.v.v local.i\n    b fill\n"
                       "  filled:\n  end\n"
                       "  event step\n    .locals i sum\n"
                       "    push.i 0\n    pop.v.i local.i\n    push.i 0\n    pop.v.i local.sum\n"
                       "  next:\n"
                       "    push.l.v local.i\n    push.i " + n + "\n    conv.i.v\n    set.v.v lt\n    bf leave\n"
                       "    push.l.v local.sum\n" + read +
                       "    add.v.v\n    pop.v.v local.sum\n"
                       "    push.l.v local.i\n    push.e 1\n    add.i.v\n    pop.v.v local.i\n    b next\n"
                       "  leave:\n    push.l.v local.sum\n    pop.v.v global.sum\n  end\nend\n"
                       "room rm_bench\n  size 640 480\n";
    for (int64_t i = 0; i < count; ++i)
        text += "  instance obj_idle " + std::to_string(i % 640) + " " + std::to_string(i / 640) + "\n";
    text += "  instance obj_reader 0 0\nend\n";
    return text;
}

// The figures of a reading frame over n instances (live_objects: the object table's live
// entries after the frames), and a check that it read what it was to read: 5 for each hp, or
// the instances' x.
void CountReads(benchmark::State& state, int64_t n, bool x)
{
    PerItem(state, "per_instance", double(n));
    state.counters["live_objects"] = double(g_ObjectTable.count);
    double expected = 0;
    for (int64_t i = 0; i < n; ++i)
        expected += x ? double(i % 640) : 5.0;
    const ScriptValue* sum = g_VariableNames.globalObject->FindValue("sum");
    if (sum == nullptr || ValueKind(*sum) != VALUE_REAL || sum->real != expected)
        state.SkipWithError("the controller's sum is not what its reads give");
}

// A frame whose controller reads one value of every instance: read 0 its variable hp, 1 its
// built-in x.
void BM_ReadFrame(benchmark::State& state)
{
    const int64_t n = state.range(1);
    std::vector<uint8_t> image = gb::make_game(ReaderDescription(n, state.range(0) != 0 ? "x" : "hp"));
    if (!Start(state, image))
        return;
    DoAStep();
    for (auto _ : state)
        DoAStep();
    CountReads(state, n, state.range(0) != 0);
    EndGame();
}
BENCHMARK(BM_ReadFrame)->ArgNames({"x", "n"})->ArgsProduct({{0, 1}, {1000, 8000}})->Unit(benchmark::kMicrosecond);

// The frame reading every instance's built-in x through a value (`list[i].x`), n instances:
// saved 0 as the game starts, 1 after a game_save_buffer of the room, 2 after that save is
// loaded again with game_load_buffer (the frame that applies the load untimed).
// live_objects: the object table's live entries after the frames; save_ms: the save's time.
void BM_ReadFrameAroundSave(benchmark::State& state)
{
    const int64_t n = state.range(1);
    std::vector<uint8_t> image = gb::make_game(ReaderDescription(n, "x", true));
    if (!Start(state, image))
        return;
    DoAStep();
    if (state.range(0) >= 1) {
        const double buffer =
            Bench_CallBuiltin("buffer_create", {Bench_Real(1 << 16), Bench_Real(1), Bench_Real(1)});
        const auto began = std::chrono::steady_clock::now();
        if (Bench_CallBuiltin("game_save_buffer", {Bench_Real(buffer)}) != 1)
            state.SkipWithError("the save failed");
        state.counters["save_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        if (state.range(0) == 2) {
            Bench_CallBuiltin("buffer_seek", {Bench_Real(buffer), Bench_Real(0), Bench_Real(0)});   // from the save's start
            if (Bench_CallBuiltin("game_load_buffer", {Bench_Real(buffer)}) != 1)
                state.SkipWithError("the load was not queued");
            DoAStep();
        }
        Bench_CallBuiltin("buffer_delete", {Bench_Real(buffer)});
    }
    for (auto _ : state)
        DoAStep();
    CountReads(state, n, true);
    EndGame();
}
BENCHMARK(BM_ReadFrameAroundSave)
    ->ArgNames({"saved", "n"})
    ->ArgsProduct({{0, 1, 2}, {1000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
