// Loading a game the builder made and starting it, for a benchmark: the built-ins installed,
// the loader's two passes, the objects prepared, the game started in its first room.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builtins/registration.h"
#include "core/memory/memory.h"
#include "gamebuild/description.h"
#include "script/value.h"
#include "assets/game_file.h"
#include "world/run/game_flow.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "vm/calls/builtin_table.h"

// False when the game did not load. The loader keeps pointers into the image: it must live as
// long as the benchmark runs.
inline bool Bench_StartGame(std::vector<uint8_t>& image)
{
    Builtins_Install();
    RunGlobals_Init();
    if (!Loader_FirstPass(image.data(), image.size()) || !Loader_SecondPass() || !Object_Prepare())
        return false;
    Run_GameStart();
    return true;
}

// Bench_StartGame that marks the benchmark skipped, with the loader's reason, when it fails.
inline bool Bench_StartGame(benchmark::State& state, std::vector<uint8_t>& image)
{
    if (Bench_StartGame(image))
        return true;
    state.SkipWithError((std::string("the game did not load: ") + GameFile_Error()).c_str());
    return false;
}

// The function of a registered built-in, or null.
inline BuiltinFn Bench_Builtin(const char* name)
{
    int32_t index = -1;
    BuiltinFn fn = nullptr;
    if (Function_Find(name, &index))
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
    return fn;
}

// A real value for a built-in's argument.
inline ScriptValue Bench_Real(double d)
{
    ScriptValue v;
    SetReal(v, d);
    return v;
}

// Calls a registered built-in from native code, as the game's code calls it: its result when a
// real, else -1.
inline double Bench_CallBuiltin(const char* name, std::vector<ScriptValue> args)
{
    ScriptValue result;
    SetUndefined(result);
    if (BuiltinFn fn = Bench_Builtin(name))
        fn(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    const double answer = ValueKind(result) == VALUE_REAL ? result.real : -1;
    ReleaseValue(result);
    return answer;
}

// A game made from a description and started once for the benchmark's process (ok false when
// it did not load); the image lives as long as the record, as the loader needs.
struct BenchGame {
    std::vector<uint8_t> image;
    bool ok = false;
    explicit BenchGame(const char* description)
    {
        MemoryManager::Init();
        image = gb::make_game(description);
        ok = Bench_StartGame(image);
    }
};
