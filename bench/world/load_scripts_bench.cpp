// Loading a game of many scripts: the loader's two passes over a game of N scripts, each calling
// the next by name, so that linking looks up one script name per script. The game is made by
// the game builder at set-up; every load reads a fresh copy of it (linking patches the code in
// place). Loading 10 times the scripts should cost about 10 times as much, and no more. The same
// game in object-globals mode also starts the object runtime (its built-in objects name some
// 3,500 properties) and names every script a property of the resource object.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "builtins/registration.h"
#include "assets/game_file.h"
#include "gamebuild/description.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/script.h"
#include "vm/run/gc.h"
#include "world/gamefile/loader.h"
#include "world/instances/object_runtime.h"
#include "world/run/main_loop.h"

namespace {

constexpr uint32_t kObjectGlobals = 0x8000;

std::string ScriptsGame(int count, uint32_t headerFlags)
{
    std::string text = "name load_scripts_bench\nflags " + std::to_string(headerFlags) + "\n";
    for (int i = 0; i < count; ++i)
        text += "script scr_" + std::to_string(i) + "\n  call.i scr_" + std::to_string((i + 1) % count) +
                " 0\n  ret.v\nend\n";
    return text;
}

// Both passes over the image (kept out of line so that callgrind can count them alone:
// --toggle-collect='*LoadOnce*').
[[gnu::noinline]] bool LoadOnce(std::vector<uint8_t>& image)
{
    return Loader_FirstPass(image.data(), image.size()) && Loader_SecondPass();
}

void LoadRepeatedly(benchmark::State& state, uint32_t headerFlags)
{
    Builtins_Install();
    RunGlobals_Init();
    if (headerFlags & kObjectGlobals)
        ObjectRuntime_Install();
    const std::vector<uint8_t> made = gb::make_game(ScriptsGame(int(state.range(0)), headerFlags));
    std::vector<uint8_t> image;
    for (auto _ : state) {
        state.PauseTiming();
        image = made;
        state.ResumeTiming();
        if (!LoadOnce(image)) {
            state.SkipWithError((std::string("the game did not load: ") + GameFile_Error()).c_str());
            break;
        }
        // What the runner frees between two games: the first pass registers the built-ins anew
        // and names the variables of the next game afresh.
        state.PauseTiming();
        GC_FreeAllObjects();
        Loader_FreeGameData();
        Script_FreeAll();
        Function_FreeTable();
        state.ResumeTiming();
    }
    state.counters["scripts"] = double(state.range(0));
}

void BM_LoadScripts(benchmark::State& state) { LoadRepeatedly(state, 0); }
BENCHMARK(BM_LoadScripts)->Arg(1000)->Arg(10000)->ArgName("scripts")->Unit(benchmark::kMillisecond);

void BM_LoadObjectGlobalsScripts(benchmark::State& state) { LoadRepeatedly(state, kObjectGlobals); }
BENCHMARK(BM_LoadObjectGlobalsScripts)->Arg(1000)->Arg(10000)->ArgName("scripts")->Unit(benchmark::kMillisecond);

}  // namespace
