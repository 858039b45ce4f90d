// Interpreter speed: nanoseconds per instruction of the dispatch loop (straight-line data
// movement, taken branches, and a counting loop on a local once the arithmetic and comparison
// instructions are in), and nanoseconds per built-in call with three real arguments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../tests/world/vm/program_loader.h"
#include "gamebuild/assembler.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/bytecode.h"
#include "vm/run/handlers.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_error.h"

namespace {

void Sum3(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    SetReal(*r, GetArgReal(a, 0) + GetArgReal(a, 1) + GetArgReal(a, 2));
}

void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark program failed: %s\n", message);
    std::abort();
}

// Loads one assembly text as code entry 0 and runs it once per iteration.
class Program {
public:
    explicit Program(const std::string& text)
    {
        VM_Init();
        g_ScriptErrorReporter = StopOnError;
        int32_t index;
        if (!Function_Find("bench_sum3", &index))
            Function_Add("bench_sum3", Sum3, 3, 0);
        gb::Game game;
        game.codes.push_back(gb::CodeEntry{"bench", gb::assemble(text)});
        const std::string problem = LoadProgram(loaded_, game);
        if (!problem.empty())
            StopOnError(problem.c_str(), false);
    }
    ~Program() { UnloadProgram(loaded_); }

    void Run()
    {
        ScriptValue result;
        SetUndefined(result);
        Code_Execute(nullptr, nullptr, loaded_.codes[0], &result, 0);
        ReleaseValue(result);
    }

private:
    LoadedProgram loaded_;
};

std::string Repeat(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

void ReportPer(benchmark::State& state, int64_t perRun, const char* name)
{
    state.counters[name] = benchmark::Counter(double(perRun), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

// Local reads and the prepared local store: 2,000 instructions a run.
void BM_LocalPushPop(benchmark::State& state)
{
    Program p(".locals a b\npush.d 1\npop.v.d local.a\n" +
              Repeat("push.l.v local.a\npop.v.v local.b\n", 1000));
    for (auto _ : state)
        p.Run();
    ReportPer(state, 2002, "s/instruction");
}
BENCHMARK(BM_LocalPushPop);

// Constants and discards: 2,000 instructions a run.
void BM_ConstantPushPopz(benchmark::State& state)
{
    Program p(Repeat("push.i.i 7\npopz.i\npush.d 2.5\npopz.d\n", 500));
    for (auto _ : state)
        p.Run();
    ReportPer(state, 2000, "s/instruction");
}
BENCHMARK(BM_ConstantPushPopz);

// for (i = 0; i < 1000000; i += 1) {}: nine instructions per turn.
void BM_CountingLoop(benchmark::State& state)
{
    const int slots[] = {bc::slot_id::Add, bc::slot_id::Set};
    for (int slot : slots)
        if (g_VMHandlerTable[slot] == DoUnsupported) {
            state.SkipWithError("the arithmetic and comparison instructions are not built yet");
            return;
        }
    Program p(".locals i\npush.d 0\npop.v.d local.i\n"
              "loop:\npush.l.v local.i\npush.i 1000000\nset.i.v lt\nbf end\n"
              "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loop\nend:\n");
    for (auto _ : state)
        p.Run();
    ReportPer(state, 9 * 1000000 + 6, "s/instruction");
}
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);

// The same loop with a plain store in its body (a = i): the body's two instructions, then the
// increment, back branch and test as one dispatch.
void BM_CountingLoopWithBody(benchmark::State& state)
{
    Program p(".locals i a\npush.d 0\npop.v.d local.i\n"
              "loop:\npush.l.v local.i\npush.i 1000000\nset.i.v lt\nbf end\n"
              "push.l.v local.i\npop.v.v local.a\n"
              "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loop\nend:\n");
    for (auto _ : state)
        p.Run();
    ReportPer(state, 1000000, "s/turn");
}
BENCHMARK(BM_CountingLoopWithBody)->Unit(benchmark::kMillisecond);

// The same loop on a global (the fused test and step of a global).
void BM_GlobalCountingLoop(benchmark::State& state)
{
    Program p("push.d 0\npop.v.d global.i\n"
              "loop:\npush.g.v global.i\npush.i 1000000\nset.i.v lt\nbf end\n"
              "push.g.v global.i\npush.e 1\nadd.i.v\npop.v.v global.i\nb loop\nend:\n");
    for (auto _ : state)
        p.Run();
    ReportPer(state, 1000000, "s/turn");
}
BENCHMARK(BM_GlobalCountingLoop)->Unit(benchmark::kMillisecond);

// Counters and timers changed in place, as straight-line statements: n += 1 (the int pushed
// and converted), t -= 0.5 (a double), s *= 1 (an int operand), a thousand times; on a local
// (argument 0) or a global (1). ns per statement.
void BM_VariableStatements(benchmark::State& state)
{
    const std::string v = state.range(0) == 0 ? "local.v" : "global.v";
    const std::string push = (state.range(0) == 0 ? "push.l.v " : "push.g.v ") + v + "\n";
    const std::string store = "pop.v.v " + v + "\n";
    Program p(".locals v\npush.d 0\npop.v.d " + v + "\n" +
              Repeat(push + "push.i 1\nconv.i.v\nadd.v.v\n" + store + push + "push.d 0.5\nconv.d.v\nsub.v.v\n" + store +
                         push + "push.e 1\nmul.i.v\n" + store,
                     1000));
    for (auto _ : state)
        p.Run();
    ReportPer(state, 3000, "s/statement");
}
BENCHMARK(BM_VariableStatements)->Arg(0)->Arg(1)->ArgName("global");

// a[r, c] = value over 100 x 100 elements of a local 2-D array, then their sum, in the forms a
// compiler emits (the packed index r * 32000 + c, the element store and read).
Program ArrayFillAndSum(const std::string& value)
{
    const std::string index = "push.l.v local.r\nconv.v.i\npush.i 32000\nmul.i.i\npush.l.v local.c\n"
                              "conv.v.i\nadd.i.i\n";
    auto walk = [](const char* name, const std::string& body) {
        const std::string n = name;
        return "push.i 0\npop.v.i local.r\n" + n + "_rows:\npush.l.v local.r\npush.i 100\nset.i.v lt\nbf " + n +
               "_done\npush.i 0\npop.v.i local.c\n" + n + "_cols:\npush.l.v local.c\npush.i 100\nset.i.v lt\n"
               "bf " + n + "_next\n" + body + "push.l.v local.c\npush.e 1\nadd.i.v\npop.v.v local.c\nb " + n +
               "_cols\n" + n + "_next:\npush.l.v local.r\npush.e 1\nadd.i.v\npop.v.v local.r\nb " + n + "_rows\n" +
               n + "_done:\n";
    };
    return Program(".locals a r c sum\npush.i 0\npop.v.i local.sum\n" + walk("fill", value + index + "pop.v.v local.a[]\n") +
                   walk("sum", "push.l.v local.sum\n" + index + "push.v local.a[]\nadd.v.v\npop.v.v local.sum\n"));
}

// a[r, c] = r + c: ns per element written and read.
void BM_ArrayFillAndSum(benchmark::State& state)
{
    Program p = ArrayFillAndSum("push.l.v local.r\npush.l.v local.c\nadd.v.v\n");
    for (auto _ : state)
        p.Run();
    ReportPer(state, 10000, "s/element");
}
BENCHMARK(BM_ArrayFillAndSum);

// a[r, c] = r * 100 + c, whose value and store run as one dispatch: ns per element written and
// read.
void BM_ArrayFillScaledAndSum(benchmark::State& state)
{
    Program p = ArrayFillAndSum("push.l.v local.r\npush.i 100\nmul.i.v\npush.l.v local.c\nadd.v.v\n");
    for (auto _ : state)
        p.Run();
    ReportPer(state, 10000, "s/element");
}
BENCHMARK(BM_ArrayFillScaledAndSum);

// Taken branches: a chain of 1,000 forward branches, each landing on the next (every dispatch
// moves pc and is taken up from the context).
void BM_TakenBranches(benchmark::State& state)
{
    std::string chain;
    for (int i = 0; i < 1000; ++i)
        chain += "b l" + std::to_string(i) + "\nl" + std::to_string(i) + ":\n";
    Program p(chain);
    for (auto _ : state)
        p.Run();
    ReportPer(state, 1000, "s/instruction");
}
BENCHMARK(BM_TakenBranches);

// A built-in with three real arguments read from locals: push, push, push, call, popz.
void BM_BuiltinCall3(benchmark::State& state)
{
    Program p(".locals a b c\npush.d 1\npop.v.d local.a\npush.d 2\npop.v.d local.b\n"
              "push.d 3\npop.v.d local.c\n" +
              Repeat("push.l.v local.c\npush.l.v local.b\npush.l.v local.a\ncall.i bench_sum3 3\npopz.v\n", 1000));
    for (auto _ : state)
        p.Run();
    ReportPer(state, 1000, "s/call");
}
BENCHMARK(BM_BuiltinCall3);

// The cost of one run of a short piece of code, as every event handler pays it.
void BM_ShortRun(benchmark::State& state)
{
    Program p(state.range(0) ? ".locals a\npush.d 1\npop.v.d local.a\n" : "push.i.i 1\npopz.i\n");
    for (auto _ : state)
        p.Run();
}
BENCHMARK(BM_ShortRun)->Arg(0)->Arg(1);

} // namespace
