// Cost of an exception thrown and caught in the same code, 2,000 times a run, in a unit of about
// 6,000 instructions: thrown straight inside the try block, and thrown inside a with-block opened
// within it (the unwind cuts the block's record, as the code check knows the stack there).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../tests/world/vm/program_loader.h"
#include "gamebuild/assembler.h"
#include "gamebuild/gamefile.h"
#include "objects/js_runtime.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/code.h"
#include "vm/debug/vm_error.h"
#include "vm/run/interpreter.h"

namespace {

void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark program failed: %s\n", message);
    std::abort();
}

constexpr int kThrows = 2000;

// try { [with (self)] throw "x" } catch (e) { } 2,000 times, then 6,000 instructions run once.
std::string ThrowLoop(bool withBlock)
{
    std::string code = "push.i 0\nconv.i.v\npop.v.v global.n\nloop:\n"
                       "push.i -1\nconv.i.v\npush.i &catch\nconv.i.v\ncall.i \"@@try_hook@@\" 2\npopz.v\n";
    if (withBlock)
        code += "push.i -1\npushenv wend\nwbody:\n";
    code += "push.s \"x\"\nconv.s.v\ncall.i \"@@throw@@\" 1\npopz.v\n";
    if (withBlock)
        code += "wend:\npopenv wbody\n";
    code += "call.i \"@@try_unhook@@\" 0\npopz.v\nb next\n"
            "catch:\npopz.v\ncall.i \"@@try_unhook@@\" 0\npopz.v\ncall.i \"@@finish_catch@@\" 0\npopz.v\n"
            "next:\npush.v global.n\npush.i 1\nconv.i.v\nadd.v.v\npop.v.v global.n\n"
            "push.v global.n\npush.i " + std::to_string(kThrows) + "\nconv.i.v\nset.v.v lt\nbt loop\n";
    for (int i = 0; i < 3000; ++i)
        code += "push.i 1\npopz.i\n";
    return code + "push.v global.n\nret.v\n";
}

void BM_ThrowCaught(benchmark::State& state)
{
    VM_Init();
    g_ScriptErrorReporter = StopOnError;
    int32_t index;
    if (!Function_Find("@@throw@@", &index))
        JS_RegisterFunctions();
    gb::Game game;
    game.codes.push_back(gb::CodeEntry{"main", gb::assemble(ThrowLoop(state.range(0) != 0))});
    LoadedProgram program;
    const std::string problem = LoadProgram(program, game);
    if (!problem.empty())
        StopOnError(problem.c_str(), false);
    CCode* main = program.codes.back();
    auto run = [main] {
        ScriptValue result;
        SetUndefined(result);
        Code_Execute(nullptr, nullptr, main, &result, 0);
        const double d = ValueKind(result) == VALUE_REAL ? result.real : -1;
        ReleaseValue(result);
        return d;
    };
    if (run() != kThrows)
        state.SkipWithError("the loop did not catch every throw");
    for (auto _ : state)
        benchmark::DoNotOptimize(run());
    state.counters["s/throw"] =
        benchmark::Counter(kThrows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    UnloadProgram(program);
}
BENCHMARK(BM_ThrowCaught)->Arg(0)->Arg(1)->ArgName("with")->Unit(benchmark::kMillisecond);

} // namespace
