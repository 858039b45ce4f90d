// Cost of a character count and of a character position in a long text: string_length and
// string_char_at at the middle of a 1,000- and an 80,000-character text, all ASCII and mixed
// (every fifth character two bytes, every tenth three), and a walk of string_char_at over
// every position in order. The built-ins are called straight from the function table with
// the text held by one string value, as a game's loop over its own variable calls them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "builtins/groups.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"

namespace {

void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark failed: %s\n", message);
    std::abort();
}

BuiltinFn Builtin(const char* name)
{
    int32_t index;
    if (!Function_Find(name, &index))
        Function_Math_Init();
    BuiltinFn fn = nullptr;
    if (!Function_Find(name, &index))
        StopOnError(name, true);
    Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
    return fn;
}

// n characters: ASCII, or mixed with a two-byte character every fifth and a three-byte one
// every tenth.
std::string Text(int n, bool mixed)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (mixed && i % 10 == 9)
            text += "\xE2\x82\xAC";   // euro sign
        else if (mixed && i % 5 == 4)
            text += "\xC3\xA9";       // e acute
        else
            text += char('a' + i % 26);
    }
    return text;
}

// Calls fn(text, position) `calls` times a benchmark iteration; position 0 calls with one
// argument (string_length). step moves the position by one each call, from 1 round the text.
void Measure(benchmark::State& state, const char* name, bool withPosition, bool step)
{
    g_ScriptErrorReporter = StopOnError;
    const BuiltinFn fn = Builtin(name);
    const int n = int(state.range(0));
    ScriptValue args[2];
    InitValueString(&args[0], Text(n, state.range(1) != 0).c_str());
    SetReal(args[1], double(n / 2));
    ScriptValue result;
    SetUndefined(result);
    int position = 1;
    for (auto _ : state) {
        if (step) {
            SetReal(args[1], double(position));
            position = position == n ? 1 : position + 1;
        }
        fn(&result, nullptr, nullptr, withPosition ? 2 : 1, args);
        benchmark::DoNotOptimize(result);
    }
    ReleaseValue(result);
    ReleaseValue(args[0]);
    state.SetLabel(state.range(1) ? "mixed" : "ascii");
}

void BM_StringLength(benchmark::State& state) { Measure(state, "string_length", false, false); }
void BM_StringCharAtMiddle(benchmark::State& state) { Measure(state, "string_char_at", true, false); }
void BM_StringCharAtWalk(benchmark::State& state) { Measure(state, "string_char_at", true, true); }

BENCHMARK(BM_StringLength)->Args({1000, 0})->Args({80000, 0})->Args({1000, 1})->Args({80000, 1});
BENCHMARK(BM_StringCharAtMiddle)->Args({1000, 0})->Args({80000, 0})->Args({1000, 1})->Args({80000, 1});
BENCHMARK(BM_StringCharAtWalk)->Args({1000, 0})->Args({80000, 0})->Args({1000, 1})->Args({80000, 1});

}  // namespace
