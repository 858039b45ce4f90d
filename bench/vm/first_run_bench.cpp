// A code unit's first run: the code object made from its entry, its one-time preparation (a
// handler per instruction, the offset tables, the check of its branches and stack) and the run
// itself, against a later run of a unit already prepared. The unit is six instructions, the
// size of a short script, so preparation's fixed cost is what shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../tests/world/vm/program_loader.h"
#include "gamebuild/assembler.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_error.h"

namespace {

// 1 + 2, returned: six instructions.
const char* const kUnit = "push.i 1\nconv.i.v\npush.i 2\nconv.i.v\nadd.v.v\nret.v\n";

void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark program failed: %s\n", message);
    std::abort();
}

class Unit {
public:
    Unit()
    {
        VM_Init();
        g_ScriptErrorReporter = StopOnError;
        gb::Game game;
        game.codes.push_back(gb::CodeEntry{"bench_unit", gb::assemble(kUnit)});
        const std::string problem = LoadProgram(loaded_, game);
        if (!problem.empty())
            StopOnError(problem.c_str(), false);
    }
    ~Unit() { UnloadProgram(loaded_); }

    static double Run(CCode* code)
    {
        ScriptValue result;
        SetUndefined(result);
        Code_Execute(nullptr, nullptr, code, &result, 0);
        const double value = result.real;
        ReleaseValue(result);
        return value;
    }

    // A code object made anew from entry 0, run once and deleted (kept out of line so that
    // callgrind can count it alone: --toggle-collect='*RunFirstTime*').
    [[gnu::noinline]] static double RunFirstTime()
    {
        CCode code(0);
        return Run(&code);
    }

    CCode* Prepared() const { return loaded_.codes[0]; }

private:
    LoadedProgram loaded_;
};

void BM_UnitFirstRun(benchmark::State& state)
{
    Unit unit;
    for (auto _ : state)
        benchmark::DoNotOptimize(Unit::RunFirstTime());
}
BENCHMARK(BM_UnitFirstRun);

void BM_UnitLaterRun(benchmark::State& state)
{
    Unit unit;
    for (auto _ : state)
        benchmark::DoNotOptimize(Unit::Run(unit.Prepared()));
}
BENCHMARK(BM_UnitLaterRun);

}  // namespace
