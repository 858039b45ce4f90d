// Cost of script calls (a recursive fib(25): 242,785 calls a run; 100,000 calls of a script
// with locals) and of a with-block over 1,000 instances (the collection, and one store into
// each instance).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/world/vm/program_loader.h"
#include "core/system/profiler.h"
#include "gamebuild/assembler.h"
#include "gamebuild/gamefile.h"
#include "script/object_base.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/code/script.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"
#include "vm/links/world_link.h"

namespace {

// Serves as the interpreter's error reporter and is also called directly when loading fails. It
// does not return, so a program that breaks halfway can never end up as a timing.
void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark program failed: %s\n", message);
    std::abort();
}

// Both pointers are borrowed, so the text must outlive the Game constructor's use of it; string
// literals do.
struct Script {
    const char* name;
    const char* code;
};

// A game of scripts (code entries 0 .. n-1) and one piece of code that runs them (entry n).
class Game {
public:
    // Assembles the scripts first and the main code last, loads the image they make, then prepares
    // the script table from that image. The error reporter is set before anything is assembled or
    // loaded.
    Game(const std::vector<Script>& scripts, const std::string& main)
    {
        VM_Init();
        g_ScriptErrorReporter = StopOnError;
        gb::AsmOptions options;
        // Resolves a name such as #fib in the assembly to 100000 plus the script's position in the
        // list: 100000 for the first script, 100001 for the second. A name that is not in the list
        // yields no value.
        options.constant = [&scripts](std::string_view name) -> std::optional<int64_t> {
            for (size_t i = 0; i < scripts.size(); ++i)
                if (name == scripts[i].name)
                    return 100000 + int64_t(i);
            return std::nullopt;
        };
        gb::Game game;
        for (size_t i = 0; i < scripts.size(); ++i) {
            // The code entry and the script that refers to it are added in the same pass, so both
            // have index i, which is also the index the resolver above counts from.
            game.codes.push_back(gb::CodeEntry{scripts[i].name, gb::assemble(scripts[i].code, options)});
            game.scripts.push_back(gb::Script{scripts[i].name, int32_t(i)});
        }
        game.codes.push_back(gb::CodeEntry{"main", gb::assemble(main, options)});
        const std::string problem = LoadProgram(loaded_, game);
        if (!problem.empty())
            StopOnError(problem.c_str(), false);
        gb::GameFile file(loaded_.image);
        const gb::ChunkInfo* scpt = file.find("SCPT");
        if (!Script_Load(loaded_.image.data() + scpt->payload, scpt->size) || !Script_Prepare(nullptr, 0))
            StopOnError("the scripts did not load", false);
        // The main code was added after all the scripts, so it is the last one loaded.
        main_ = loaded_.codes.back();
    }
    ~Game()
    {
        Script_FreeAll();
        UnloadProgram(loaded_);
    }

    // Runs the main code once with self as both self and other; null will do for programs that
    // touch only arguments and locals. The number is copied out before the result is released, and
    // a result that is not a real comes back as -1, which matches none of the expected sums.
    double Run(QNObjectBase* self = nullptr)
    {
        ScriptValue result;
        SetUndefined(result);
        Code_Execute(self, self, main_, &result, 0);
        const double d = ValueKind(result) == VALUE_REAL ? result.real : -1;
        ReleaseValue(result);
        return d;
    }

private:
    LoadedProgram loaded_;
    CCode* main_ = nullptr;
};

void BM_ScriptCallFib25(benchmark::State& state)
{
    // Below 2 the script returns n itself; otherwise it adds fib(n - 1) and fib(n - 2), each a
    // real script call.
    Game game({{"fib", ".args n\n"
                       "push.v arg.n\npush.d 2\nset.d.v lt\nbf recurse\n"
                       "push.v arg.n\nret.v\n"
                       "recurse:\n"
                       "push.v arg.n\npush.d 1\nsub.d.v\ncall.i #fib 1\n"
                       "push.v arg.n\npush.d 2\nsub.d.v\ncall.i #fib 1\n"
                       "add.v.v\nret.v\n"}},
              "push.d 25\nconv.d.v\ncall.i #fib 1\nret.v\n");
    // This untimed run checks the answer and also takes the first-run costs out of the
    // measurement. After SkipWithError the timed loop does not execute.
    if (game.Run() != 75025)
        state.SkipWithError("fib(25) gave a wrong result");
    for (auto _ : state)
        benchmark::DoNotOptimize(game.Run());
    // A call for n costs one plus the calls for n - 1 and n - 2, which comes to 2 * fib(n + 1) -
    // 1; for 25 that is 2 * 121393 - 1 = 242785. The rate is inverted into seconds per call, so a
    // run of 24.2785 ms shows as 100 ns.
    state.counters["s/call"] = benchmark::Counter(242785, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptCallFib25)->Unit(benchmark::kMillisecond);

// fib(25) again with the profiler off (its check at every call only) and on (a marker pair at
// every script entry and return, in a 25-deep tree of one node per level).
void BM_ScriptCallFib25Profiled(benchmark::State& state)
{
    Game game({{"fib", ".args n\n"
                       "push.v arg.n\npush.d 2\nset.d.v lt\nbf recurse\n"
                       "push.v arg.n\nret.v\n"
                       "recurse:\n"
                       "push.v arg.n\npush.d 1\nsub.d.v\ncall.i #fib 1\n"
                       "push.v arg.n\npush.d 2\nsub.d.v\ncall.i #fib 1\n"
                       "add.v.v\nret.v\n"}},
              "push.d 25\nconv.d.v\ncall.i #fib 1\nret.v\n");
    const bool on = state.range(0) != 0;
    // Started before the checking run, so whatever the profiler does only the first time it meets
    // these calls stays out of the timing. No further frame is started, so every iteration falls
    // into this one.
    if (on) {
        Profiler::Init("", 0, false);
        Profiler::SetCapture(true);
        Profiler::FrameStart();
    }
    if (game.Run() != 75025)
        state.SkipWithError("fib(25) gave a wrong result");
    for (auto _ : state)
        benchmark::DoNotOptimize(game.Run());
    // Pairs with Init above. The library may enter this function several times while it settles on
    // an iteration count, and the unprofiled case must not inherit a running profiler.
    if (on)
        Profiler::Shutdown();
    state.counters["s/call"] = benchmark::Counter(242785, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptCallFib25Profiled)->Arg(0)->Arg(1)->ArgName("profiling")->Unit(benchmark::kMillisecond);

// 100,000 calls of a script with three locals (set and read through push.l and pop.v), made
// from a loop on two locals of the calling code.
void BM_ScriptCallWithLocals(benchmark::State& state)
{
    // The script computes x = a, y = 2x and z = x + y, so it returns 3a. The caller adds up the
    // results for i from 0 to 99,999.
    Game game({{"mix", ".args a\n.locals x y z\n"
                       "push.v arg.a\npop.v.v local.x\n"
                       "push.l.v local.x\npush.d 2\nmul.d.v\npop.v.v local.y\n"
                       "push.l.v local.x\npush.l.v local.y\nadd.v.v\npop.v.v local.z\n"
                       "push.l.v local.z\nret.v\n"}},
              ".locals i s\npush.d 0\npop.v.d local.i\npush.d 0\npop.v.d local.s\n"
              "loop:\npush.l.v local.i\npush.i 100000\nset.i.v lt\nbf done\n"
              "push.l.v local.i\ncall.i #mix 1\npush.l.v local.s\nadd.v.v\npop.v.v local.s\n"
              "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
              "done:\npush.l.v local.s\nret.v\n");
    // 3 * (99,999 * 100,000 / 2) = 14,999,850,000, a whole number that a double holds exactly, so
    // a plain comparison is enough.
    if (game.Run() != 14999850000.0)
        state.SkipWithError("the calls gave a wrong sum");
    for (auto _ : state)
        benchmark::DoNotOptimize(game.Run());
    // The time divided here includes the calling loop's own counter, comparison and addition, not
    // the call alone.
    state.counters["s/call"] = benchmark::Counter(100000, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptCallWithLocals)->Unit(benchmark::kMillisecond);

// The room: 1,000 instances of object 1.
std::vector<QNObjectBase*> s_instances;

// Walks the vector directly, so a visit must not add or remove instances.
void ForEachInRoom(void (*visit)(QNObjectBase*, void*), void* data)
{
    for (QNObjectBase* o : s_instances)
        visit(o, data);
}

int32_t ForEachOfObject(int32_t objectIndex, void (*visit)(QNObjectBase*, void*), void* data)
{
    if (objectIndex != 1)
        return 0;
    ForEachInRoom(visit, data);
    return int32_t(s_instances.size());
}

// Writes no more than capacity pointers but returns the full number of instances: with room for
// 256 it fills 256 and still returns 1000.
int32_t GatherOfObject(int32_t objectIndex, QNObjectBase** items, int32_t capacity)
{
    if (objectIndex != 1)
        return 0;
    for (size_t i = 0; i < s_instances.size() && i < size_t(capacity); ++i)
        items[i] = s_instances[i];
    return int32_t(s_instances.size());
}

const char* ObjectName(int32_t index) { return index == 1 ? "obj" : nullptr; }
bool Active(QNObjectBase*) { return true; }

void BM_WithOver1000Instances(benchmark::State& state)
{
    // The block's body runs once per instance, and popenv branches back to it for the next one.
    // The trailing 0 only gives Run a real to return.
    Game game({}, "push.i 1\npushenv end\nbody:\npush.d 1\npop.v.d self.hit\nend:\npopenv body\n"
                  "push.d 0\nconv.d.v\nret.v\n");
    // The link is global, so the whole of it is copied and put back at the end; only the five
    // hooks below are replaced meanwhile.
    const VMWorldLink saved = g_VMWorld;
    g_VMWorld.forEachInRoom = ForEachInRoom;
    g_VMWorld.forEachOfObject = ForEachOfObject;
    g_VMWorld.gatherOfObject = GatherOfObject;
    g_VMWorld.objectName = ObjectName;
    g_VMWorld.isActive = Active;
    // Made after the Game, so the name count that sizes them is read once the program, with its
    // variable hit, has been loaded.
    for (int i = 0; i < 1000; ++i)
        s_instances.push_back(QNObjectBase::Alloc(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET, false));
    // The calling instance is kept out of s_instances, so the with-block does not visit it.
    QNObjectBase* self = QNObjectBase::Alloc(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(game.Run(self));
    state.counters["s/instance"] = benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
    // The list has to end up empty: entering this function again with it still filled would give
    // 2,000 instances while the counter divides by 1,000.
    for (QNObjectBase* o : s_instances)
        QNObjectBase::Free(o);
    s_instances.clear();
    QNObjectBase::Free(self);
    g_VMWorld = saved;
}
BENCHMARK(BM_WithOver1000Instances);

} // namespace
