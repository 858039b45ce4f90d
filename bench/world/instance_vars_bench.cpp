// Built-in instance variables through the interpreter: a code that reads four of them, and one
// that writes four (position, a speed component with its direction and speed, an alarm), run
// for each of 10,000 instances; nanoseconds per instance.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/world/vm/program_loader.h"
#include "gamebuild/assembler.h"
#include "world/variables/builtin_globals.h"
#include "vm/variables/builtin_variables.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_error.h"
#include "world/instances/instance.h"

namespace {

constexpr int kInstances = 10000;

void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark program failed: %s\n", message);
    std::abort();
}

// The code as entry 0 and 10,000 instances to run it on.
class InstancesProgram {
public:
    explicit InstancesProgram(const std::string& text)
    {
        VM_Init();
        g_ScriptErrorReporter = StopOnError;
        BuiltinVariables_Install();
        Variable_InitBuiltIns();
        gb::Game game;
        game.codes.push_back(gb::CodeEntry{"bench", gb::assemble(text)});
        const std::string problem = LoadProgram(loaded_, game);
        if (!problem.empty())
            StopOnError(problem.c_str(), false);
        for (int i = 0; i < kInstances; ++i)
            instances_.push_back(new CInstance(float(i), float(i % 100), 100001 + i, 0, false));
    }
    ~InstancesProgram()
    {
        for (CInstance* i : instances_)
            delete i;
        UnloadProgram(loaded_);
    }

    void RunOnEach()
    {
        for (CInstance* i : instances_) {
            ScriptValue result;
            SetUndefined(result);
            Code_Execute(i, i, loaded_.codes[0], &result, 0);
            ReleaseValue(result);
        }
    }

private:
    LoadedProgram loaded_;
    std::vector<CInstance*> instances_;
};

void Report(benchmark::State& state)
{
    state.counters["ns/instance"] = benchmark::Counter(
        double(kInstances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_InstanceVarReads(benchmark::State& state)
{
    InstancesProgram p(
        "push.v self.x\npopz.v\npush.v self.y\npopz.v\npush.v self.speed\npopz.v\n"
        "push.i.i 0\npush.v self.alarm[]\npopz.v\n");
    for (auto _ : state)
        p.RunOnEach();
    Report(state);
}
BENCHMARK(BM_InstanceVarReads);

void BM_InstanceVarWrites(benchmark::State& state)
{
    InstancesProgram p(
        "push.v self.x\npush.d 1\nadd.d.v\npop.v.v self.x\n"
        "push.v self.hspeed\npush.d 0.5\nadd.d.v\npop.v.v self.hspeed\n"
        "push.i 30\npop.v.i self.direction\n"
        "push.i 5\npush.i.i 0\npop.v.i self.alarm[]\n");
    for (auto _ : state)
        p.RunOnEach();
    Report(state);
}
BENCHMARK(BM_InstanceVarWrites);

// A user variable of each instance: n += 1 (the fused step of self), and an element of its
// array written and read back.
void BM_UserVarStep(benchmark::State& state)
{
    InstancesProgram p("push.i 0\npop.v.i self.n\n"
                       "push.v self.n\npush.e 1\nadd.i.v\npop.v.v self.n\n"
                       "push.d 2\npush.i.i 3\npop.v.d self.a[]\npush.i.i 3\npush.v self.a[]\npopz.v\n");
    for (auto _ : state)
        p.RunOnEach();
    Report(state);
}
BENCHMARK(BM_UserVarStep);

// Four user variables set, then the step on the first (its cell is one of the instance's own,
// found without the property table) or on the fourth (found through the table).
void BM_UserVarStepOfFour(benchmark::State& state)
{
    const std::string name = state.range(0) == 0 ? "a" : "d";
    InstancesProgram p("push.i 0\npop.v.i self.a\npush.i 0\npop.v.i self.b\npush.i 0\npop.v.i self.c\n"
                       "push.i 0\npop.v.i self.d\n"
                       "push.v self." + name + "\npush.e 1\nadd.i.v\npop.v.v self." + name + "\n");
    for (auto _ : state)
        p.RunOnEach();
    Report(state);
}
BENCHMARK(BM_UserVarStepOfFour)->Arg(0)->Arg(1)->ArgName("fourth");

}  // namespace
