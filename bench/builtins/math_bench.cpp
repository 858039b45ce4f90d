// Built-ins of the "Math.." group called through the interpreter: nanoseconds per call and
// heap allocations per call for point_distance, lengthdir_x, irandom, array_get,
// string_char_at in the middle of a 1,000-character text and string_replace_all over 10 KB.
// The memory manager is left without its pools here, so every block it hands out is one call
// of the C library's allocator, which this program counts.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../tests/world/vm/program_loader.h"
#include "builtins/groups.h"
#include "gamebuild/assembler.h"
#include "vm/calls/builtin_table.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_error.h"

#if !defined(__SANITIZE_ADDRESS__)
// Counts C heap requests by putting wrappers in front of glibc's allocator, then times small
// assembled programs. Each benchmark gives Program a set-up text and one call text; the
// constructor repeats the call, assembles and loads the lot as a single code entry, and Measure
// executes that entry repeatedly. The shared counter is read before and after the timed loop, and
// the difference is divided by the calls made. With AddressSanitizer the wrappers are compiled
// out, so the counter stays at zero.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
#endif

namespace {
// Constant-initialized, so it is ready for allocations made during static initialization, before
// main. Relaxed increments are enough because only the total matters.
std::atomic<int64_t> g_allocations{0};
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// Must forward to __libc_malloc: a call to malloc here would come straight back to this function.
// free is not replaced, since the blocks still come from glibc's heap.
extern "C" void* malloc(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// Counts one per request, even when the block is resized in place.
extern "C" void* realloc(void* p, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
#endif

namespace {

// Aborts at once, so that a program that stops on a script error is never timed as if it had run.
void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark program failed: %s\n", message);
    std::abort();
}

// Loads a set-up text followed by a call text repeated `calls` times as code entry 0.
class Program {
public:
    Program(const std::string& setup, const std::string& call, int calls) : calls_(calls)
    {
        VM_Init();
        g_ScriptErrorReporter = StopOnError;
        int32_t index;
        // Several Program objects are built in one process; a hit means that the built-ins are
        // already registered.
        if (!Function_Find("string_replace_all", &index))
            Function_Math_Init();
        // The set-up is part of the same entry, so it runs again on each execution and its cost is
        // shared by the repeated calls.
        std::string text = setup;
        for (int i = 0; i < calls; ++i)
            text += call;
        gb::Game game;
        game.codes.push_back(gb::CodeEntry{"bench", gb::assemble(text)});
        const std::string problem = LoadProgram(loaded_, game);
        if (!problem.empty())
            StopOnError(problem.c_str(), false);
    }
    ~Program() { UnloadProgram(loaded_); }

    void Measure(benchmark::State& state)
    {
        // An untimed first run keeps one-off allocations out of the count that starts below.
        Run();
        const int64_t before = g_allocations.load();
        for (auto _ : state)
            Run();
        const double calls = double(state.iterations()) * calls_;
        // The rate is calls per second and kInvert turns it into seconds per call: 1,000 calls in
        // 50 microseconds give 50 ns.
        state.counters["s/call"] = benchmark::Counter(double(calls_), benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
        state.counters["allocs/call"] = double(g_allocations.load() - before) / calls;
    }

private:
    void Run()
    {
        ScriptValue result;
        // Gives the result a defined state, as these programs return nothing and it is released
        // afterwards.
        SetUndefined(result);
        Code_Execute(nullptr, nullptr, loaded_.codes[0], &result, 0);
        ReleaseValue(result);
    }

    LoadedProgram loaded_;
    int calls_;
};

constexpr int kCalls = 1000;

void BM_PointDistance(benchmark::State& state)
{
    // Arguments are pushed last to first, so this is point_distance(0, 0, 3, 4), whose answer is
    // 5. popz.v drops the result and keeps the stack level across the repeats.
    Program p("", "push.d 4\nconv.d.v\npush.d 3\nconv.d.v\npush.d 0\nconv.d.v\npush.d 0\nconv.d.v\n"
                  "call.i point_distance 4\npopz.v\n", kCalls);
    p.Measure(state);
}
BENCHMARK(BM_PointDistance);

void BM_LengthDirX(benchmark::State& state)
{
    Program p("", "push.d 60\nconv.d.v\npush.d 10\nconv.d.v\ncall.i lengthdir_x 2\npopz.v\n", kCalls);
    p.Measure(state);
}
BENCHMARK(BM_LengthDirX);

void BM_IRandom(benchmark::State& state)
{
    Program p("", "push.d 100\nconv.d.v\ncall.i irandom 1\npopz.v\n", kCalls);
    p.Measure(state);
}
BENCHMARK(BM_IRandom);

void BM_ArrayGet(benchmark::State& state)
{
    // array_create(100, 0) runs once per execution; the 1,000 reads of element 50 then share that
    // one array through the local.
    Program p(".locals a\npush.d 0\nconv.d.v\npush.d 100\nconv.d.v\ncall.i array_create 2\npop.v.v local.a\n",
              "push.d 50\nconv.d.v\npush.l.v local.a\ncall.i array_get 2\npopz.v\n", kCalls);
    p.Measure(state);
}
BENCHMARK(BM_ArrayGet);

void BM_StringCharAt1000(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "abcd\\xC3\\xA9fghi";   // ten characters, one of them two bytes
    Program p(".locals t\npush.s \"" + text + "\"\npop.v.s local.t\n",
              "push.d 500\nconv.d.v\npush.l.v local.t\ncall.i string_char_at 2\npopz.v\n", kCalls);
    p.Measure(state);
}
BENCHMARK(BM_StringCharAt1000);

void BM_StringReplaceAll10K(benchmark::State& state)
{
    std::string text;
    // 1,000 pieces of ten letters make 10,000 bytes with one "e" in each piece, so a call makes
    // 1,000 replacements and its result is 11,000 bytes long.
    for (int i = 0; i < 1000; ++i)
        text += "abcdefghij";
    Program p(".locals t\npush.s \"" + text + "\"\npop.v.s local.t\n",
              "push.s \"XY\"\nconv.s.v\npush.s \"e\"\nconv.s.v\npush.l.v local.t\ncall.i string_replace_all 3\n"
              "popz.v\n",
              10);
    p.Measure(state);
}
BENCHMARK(BM_StringReplaceAll10K);

}  // namespace
