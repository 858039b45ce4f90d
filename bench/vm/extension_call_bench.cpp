// Cost of native calls from bytecode: 100,000 calls a run of an extension function of two reals
// returning a real and of a four-argument one mixing strings and reals, each beside a built-in
// of the same arity doing the same work, and of external_call on a definition. The native
// functions live in this program (defined straight into the external table, no library is
// loaded); the C library's allocations are counted per call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../tests/world/vm/program_loader.h"
#include "../allocation_count.h"
#include "builtins/misc/misc_families.h"
#include "gamebuild/assembler.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/calls/external_call.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_error.h"
#include "world/gamefile/extension_package.h"

namespace {

// The parameter types of both functions must agree with the type lists given to the extension
// below. Doubling b makes the order of the arguments show in the sum: (i, 3) gives i + 6, while
// (3, i) would give 3 + 2i.
extern "C" double NativeAdd(double a, double b) { return a + b * 2; }
extern "C" double NativeMix(const char* a, double b, const char* c, double d)
{
    return double(std::strlen(a)) + b + double(std::strlen(c)) + d;
}

// Same arithmetic as NativeAdd, but the arguments are read from script values through the getters,
// as a built-in does.
void B_Add(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, GetArgReal(args, 0) + GetArgReal(args, 1) * 2);
}
void B_Mix(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, double(std::strlen(GetArgString(args, 0))) + GetArgReal(args, 1) +
                         double(std::strlen(GetArgString(args, 2))) + GetArgReal(args, 3));
}

// Definitions of this program's own functions in place of a library's.
int32_t DefineHere(const char*, const char* function, int32_t convention, int32_t argCount, const int32_t* types,
                   int32_t resultIsString)
{
    // The library name is ignored and the function is picked by its native name. Any name other
    // than NativeAdd gets NativeMix, so a third function needs a case of its own here.
    auto* def = new ExternalFunctionDef;
    def->handle = reinterpret_cast<void*>(1);
    def->functionName = function;
    def->function = std::strcmp(function, "NativeAdd") == 0 ? reinterpret_cast<void*>(&NativeAdd)
                                                           : reinterpret_cast<void*>(&NativeMix);
    def->convention = convention;
    def->argCount = argCount;
    for (int32_t i = 0; i < argCount; ++i)
        def->argTypes[i] = types[i];
    def->resultIsString = resultIsString;
    // Runs once the convention, argument types and result type are filled in, as the definition is
    // all it is given. On failure the definition is still owned here and is deleted; otherwise it
    // goes into the table, whose index is returned.
    if (!External_PrepareShape(def)) {
        delete def;
        return -1;
    }
    return ExternalTable_Add(def);
}

void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark program failed: %s\n", message);
    std::abort();
}

constexpr int kCalls = 100000;

// A loop of kCalls calls: `call` pushes its arguments (local.i is the counter) and calls; the
// results are summed.
std::string Loop(const std::string& call)
{
    // The call text must leave exactly one value on the stack: the lines after it push local.s,
    // add the two and store the sum back. The comparison comes first, so i runs from 0 to kCalls -
    // 1.
    return ".locals i s\npush.d 0\npop.v.d local.i\npush.d 0\npop.v.d local.s\n"
           "loop:\npush.l.v local.i\npush.i " + std::to_string(kCalls) + "\nset.i.v lt\nbf done\n" + call +
           "push.l.v local.s\nadd.v.v\npop.v.v local.s\n"
           "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
           "done:\npush.l.v local.s\nret.v\n";
}

// Arguments are pushed last to first, so the call receives (i, 3).
const char* const kTwoReals = "push.d 3\nconv.d.v\npush.l.v local.i\n";
// Read backwards, this is ("xyz", 2, "ab", 1), which gives 3 + 2 + 2 + 1 = 8. Each constant is
// converted to a script value before the call.
const char* const kMixed = "push.d 1\nconv.d.v\npush.s \"ab\"\nconv.s.v\npush.d 2\nconv.d.v\npush.s \"xyz\"\nconv.s.v\n";

class Programs {
public:
    // Registers the built-ins and the extension support before loading the programs that call them
    // by name, and puts DefineHere in place before Extension_Prepare, so that the definitions come
    // from this program.
    Programs()
    {
        VM_Init();
        g_ScriptErrorReporter = StopOnError;
        Function_Add("bench_add", B_Add, 2, 0);
        Function_Add("bench_mix", B_Mix, 4, 0);
        MiscFns_RegisterExternal();
        Extension_Install();
        gb::Game game;
        // Each function has the name scripts call and the native name DefineHere looks for. In the
        // type lists 1 is a string and 2 a real. ext_add must stay first, because the
        // external_call program below relies on its definition being number 0.
        game.extensions.push_back({"Bench",
                                   {{"here.so", "", "", 1,
                                     {{"ext_add", "NativeAdd", 0, 12, 2, {2, 2}},
                                      {"ext_mix", "NativeMix", 1, 12, 2, {1, 2, 1, 2}}}}}});
        // The position in this list is the program number that the benchmarks pass to RunProgram.
        const char* const calls[] = {
            "call.i ext_add 2\n", "call.i bench_add 2\n", "call.i ext_mix 4\n", "call.i bench_mix 4\n",
            // external_call(0, i, 3): definition 0 is ext_add's.
            "push.d 0\nconv.d.v\ncall.i external_call 3\n"};
        for (size_t i = 0; i < std::size(calls); ++i) {
            // Programs 0, 1 and 4 take two reals and 2 and 3 the mixed four. Program 4 then pushes
            // the definition number on top, which makes it the first of external_call's three
            // arguments.
            const std::string pushes = i < 2 || i == 4 ? kTwoReals : kMixed;
            game.codes.push_back(gb::CodeEntry{"run" + std::to_string(i), gb::assemble(Loop(pushes + calls[i]))});
        }
        const std::string problem = LoadProgram(loaded_, game);
        if (!problem.empty())
            StopOnError(problem.c_str(), false);
        g_ExtensionDefine = DefineHere;
        Extension_Prepare();
    }
    ~Programs()
    {
        UnloadProgram(loaded_);
        ExternalTable_Resize(0);
        Extension_Free();
    }

    // Self and other are null, since the programs use only locals. A result that is not a real
    // becomes -1 and fails the sum check.
    double Run(size_t program)
    {
        ScriptValue result;
        SetUndefined(result);
        Code_Execute(nullptr, nullptr, loaded_.codes[program], &result, 0);
        const double d = ValueKind(result) == VALUE_REAL ? result.real : -1;
        ReleaseValue(result);
        return d;
    }

private:
    LoadedProgram loaded_;
};

Programs& Shared()
{
    // Built at the first use and kept until the program exits, so the functions are registered
    // once however often the library enters the benchmarks.
    static Programs programs;
    return programs;
}

void RunProgram(benchmark::State& state, size_t program, double expected)
{
    Programs& p = Shared();
    // Both expected sums, 5,000,550,000 and 800,000, are whole numbers a double holds exactly, so
    // comparing with != is sound. This run also keeps first-call allocations out of the count
    // taken next.
    if (p.Run(program) != expected)
        state.SkipWithError("the calls gave a wrong sum");
    const int64_t before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Run(program));
    // Scaling the calls by 1e-9 turns the inverted rate from seconds into nanoseconds: a 5 ms run
    // is 0.005 / 0.0001 = 50 ns per call.
    state.counters["ns/call"] = benchmark::Counter(double(kCalls) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
    // A plain average, not a rate: 3,000,000 allocations over 10 iterations are 3 per call.
    state.counters["allocations/call"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()) / kCalls);
}

// Sum over i < 100,000 of i + 6, and of 2 + 1 + 3 + 2 per call.
constexpr double kAddSum = double(kCalls) * (kCalls - 1) / 2 + 6.0 * kCalls;
constexpr double kMixSum = 8.0 * kCalls;

// Programs 0 and 1 form one pair to compare and 2 and 3 the other; 4 is best read beside 0, as
// both end in NativeAdd.
void BM_ExtensionTwoReals(benchmark::State& state) { RunProgram(state, 0, kAddSum); }
void BM_BuiltinTwoReals(benchmark::State& state) { RunProgram(state, 1, kAddSum); }
void BM_ExtensionMixedFour(benchmark::State& state) { RunProgram(state, 2, kMixSum); }
void BM_BuiltinMixedFour(benchmark::State& state) { RunProgram(state, 3, kMixSum); }
void BM_ExternalCallTwoReals(benchmark::State& state) { RunProgram(state, 4, kAddSum); }
// The time column covers a whole run of 100,000 calls, so 1 ms there is 10 ns per call, loop
// included.
BENCHMARK(BM_ExtensionTwoReals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinTwoReals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtensionMixedFour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinMixedFour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExternalCallTwoReals)->Unit(benchmark::kMillisecond);

}  // namespace
