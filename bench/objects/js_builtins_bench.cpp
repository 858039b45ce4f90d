// Cost of the built-in objects' heavy paths: push of 100,000 elements (the fast path of one
// argument on an Array, and the generic path of two), sort of 100,000 numbers (default text
// order and with a comparison function; random, sorted and reversed input; all-equal input at
// 10,000, the quadratic case of the middle-pivot quicksort), and a RegExp test that misses on
// a 100 KB text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "object_runtime_setup.h"
#include "vm/run/gc.h"

namespace {

// Reads two levels deep from the global object: At("Array", "prototype") looks up Array first,
// then prototype on what it found. The first result's obj is used unchecked, so object must name a
// global that holds an object.
ScriptValue At(const char* object, const char* name)
{
    ScriptValue holder, value;
    SetUnset(holder);
    SetUnset(value);
    JS_Get(g_VariableNames.globalObject, &holder, object);
    JS_Get(holder.obj, &value, name);
    return value;
}

void BM_PushOne(benchmark::State& state)
{
    // Returns at once when the global object already exists, so whichever benchmark runs first
    // builds the runtime and the others share it, in any order or under a filter.
    ObjectRuntimeWithoutGame();
    // Holds Array.prototype, despite the variable's name; the function itself goes into method
    // below.
    ScriptValue push = At("Array", "prototype");
    ScriptValue method;
    SetUnset(method);
    JS_Get(push.obj, &method, "push");
    for (auto _ : state) {
        ScriptValue array;
        SetUndefined(array);
        // A new empty array per pass, so every pass pushes from length 0 instead of onto the
        // elements of the pass before.
        QNObjectBase* a = JS_NewArrayObject(&array, 0);
        ScriptValue v;
        SetReal(v, 1.0);
        // Each call builds a std::vector for its arguments, so that allocation is part of the time
        // per push.
        for (int i = 0; i < 100000; ++i)
            CallFunction(a, method, {v});
        // Runs with the timer on, so the cost of collecting is included here, unlike in Sort.
        GC_Collect();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PushOne)->Unit(benchmark::kMillisecond);

void BM_PushTwo(benchmark::State& state)
{
    ObjectRuntimeWithoutGame();
    ScriptValue proto = At("Array", "prototype");
    ScriptValue method;
    SetUnset(method);
    JS_Get(proto.obj, &method, "push");
    for (auto _ : state) {
        ScriptValue array;
        SetUndefined(array);
        QNObjectBase* a = JS_NewArrayObject(&array, 0);
        ScriptValue v;
        SetReal(v, 1.0);
        // 50,000 calls of two arguments add 100,000 elements, the same count as BM_PushOne, so the
        // items per second of both can be compared.
        for (int i = 0; i < 50000; ++i)
            CallFunction(a, method, {v, v});
        GC_Collect();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PushTwo)->Unit(benchmark::kMillisecond);

// Input orders: 0 random, 1 sorted, 2 reversed, 3 all equal.
std::vector<double> Numbers(int n, int order)
{
    std::vector<double> v(static_cast<size_t>(n));
    // The fixed seed gives the same numbers on every run, which keeps timings comparable.
    std::mt19937 random(7);
    // For n = 5, order 1 gives 0 1 2 3 4, order 2 gives 5 4 3 2 1 and order 3 gives 5 5 5 5 5.
    // Order 0 may repeat values.
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = order == 0 ? double(random() % 1000000) : order == 1 ? i : order == 2 ? n - i : 5;
    return v;
}

// A comparison function a - b, as a native function.
void Difference(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // Arguments 7 and 4 give 3, which is positive and places 7 after 4. The real member is read
    // without conversion, so both values must be reals, as those Sort stores are. Fewer than two
    // arguments count as equal.
    SetReal(*result, argc >= 2 ? args[0].real - args[1].real : 0.0);
}

void Sort(benchmark::State& state, bool withFunction)
{
    ObjectRuntimeWithoutGame();
    const int n = int(state.range(0));
    const std::vector<double> numbers = Numbers(n, int(state.range(1)));
    ScriptValue proto = At("Array", "prototype");
    ScriptValue sort;
    SetUnset(sort);
    JS_Get(proto.obj, &sort, "sort");
    ScriptValue compare;
    JS_SetObject(&compare, JS_NewBuiltinFunction(Difference, 2, false));
    // Makes the function a property of the global object, so that more than this C++ local refers
    // to it while every pass runs GC_Collect.
    g_VariableNames.globalObject->AddValue("compare", &compare, 7);
    for (auto _ : state) {
        // Sorting happens in place, so each pass needs a newly filled array; reusing one would
        // measure already sorted input from the second pass on. Filling it is kept off the clock.
        state.PauseTiming();
        ScriptValue array;
        SetUndefined(array);
        QNObjectBase* a = JS_NewArrayObject(&array, uint32_t(n));
        for (int i = 0; i < n; ++i) {
            ScriptValue v;
            SetReal(v, numbers[size_t(i)]);
            JS_StoreElement(JS_ElementStore(a), uint32_t(i), &v);
        }
        state.ResumeTiming();
        if (withFunction)
            CallFunction(a, sort, {compare});
        else
            CallFunction(a, sort, {});
        state.PauseTiming();
        GC_Collect();
        state.ResumeTiming();
    }
}

void BM_SortDefault(benchmark::State& state) { Sort(state, false); }
void BM_SortWithFunction(benchmark::State& state) { Sort(state, true); }
// Each pair is {n, order}. At quadratic cost, 10,000 equal elements already mean about 100 million
// steps; 100,000 would mean 10 billion.
BENCHMARK(BM_SortDefault)->Args({100000, 0})->Args({100000, 1})->Args({100000, 2})->Args({10000, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortWithFunction)->Args({100000, 0})->Args({100000, 1})->Args({100000, 2})->Args({10000, 3})
    ->Unit(benchmark::kMillisecond);

void BM_RegExpTestMiss(benchmark::State& state)
{
    ObjectRuntimeWithoutGame();
    ScriptValue constructor;
    SetUnset(constructor);
    JS_Get(g_VariableNames.globalObject, &constructor, "RegExp");
    ScriptValue pattern;
    InitValueString(&pattern, "needle[0-9]+");
    ScriptValue rx;
    SetUndefined(rx);
    // The RegExp is made once, before the loop, so the loop times calls of test and not
    // construction.
    JS_CallValue(nullptr, &rx, &constructor, 1, &pattern);
    g_VariableNames.globalObject->AddValue("rx", &rx, 7);
    ScriptValue proto = At("RegExp", "prototype");
    ScriptValue test;
    SetUnset(test);
    JS_Get(proto.obj, &test, "test");
    ScriptValue text;
    // The text is 102,400 letters a and the pattern must start with n, so no start position can
    // match.
    InitValueString(&text, std::string(100 * 1024, 'a').c_str());
    for (auto _ : state)
        CallFunction(rx.obj, test, {text});
    ReleaseValue(text);
    ReleaseValue(pattern);
}
BENCHMARK(BM_RegExpTestMiss)->Unit(benchmark::kMicrosecond);

} // namespace
