// Cost of an Array used as a queue: one shift and one push a step on a plain Array of 1,000
// and of 8,000 numbers (the length stays the same), reported per element that shift moves;
// one push and one pop a step; and splice of one element out of the middle and back in, and
// reverse and join, on the same Arrays, per element.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "object_runtime_setup.h"
#include "vm/run/gc.h"

namespace {

// A plain Array of n numbers, kept from the collector as a global.
QNObjectBase* Numbers(int n)
{
    ScriptValue array;
    SetUndefined(array);
    QNObjectBase* a = JS_NewArrayObject(&array, uint32_t(n));
    for (int i = 0; i < n; ++i) {
        ScriptValue v;
        SetReal(v, double(i));
        JS_StoreElement(JS_ElementStore(a), uint32_t(i), &v);
    }
    g_VariableNames.globalObject->AddValue("queue", &array, 7);
    return a;
}

// Each step calls the methods in turn on an Array of range(0) numbers; per_element is the time
// of a step over `moved` elements.
void Steps(benchmark::State& state, std::vector<std::pair<const char*, std::vector<ScriptValue>>> calls, int moved)
{
    ObjectRuntimeWithoutGame();
    QNObjectBase* a = Numbers(int(state.range(0)));
    std::vector<ScriptValue> methods;
    for (const auto& call : calls)
        methods.push_back(ArrayPrototypeMethod(call.first));
    for (auto _ : state)
        for (size_t i = 0; i < calls.size(); ++i)
            CallFunction(a, methods[i], calls[i].second);
    if (moved > 0)
        state.counters["per_element"] =
            benchmark::Counter(double(moved), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    GC_Collect();
}

ScriptValue Number(double d)
{
    ScriptValue v;
    SetReal(v, d);
    return v;
}

// A shift moves every element but the first.
void BM_ShiftPush(benchmark::State& state)
{
    Steps(state, {{"shift", {}}, {"push", {Number(1)}}}, int(state.range(0)) - 1);
}
BENCHMARK(BM_ShiftPush)->Arg(1000)->Arg(8000);

// The Array as a stack: nothing moves, so a step should cost the same at either length.
void BM_PushPop(benchmark::State& state) { Steps(state, {{"push", {Number(1)}}, {"pop", {}}}, 0); }
BENCHMARK(BM_PushPop)->Arg(1000)->Arg(8000);

// splice(n / 2, 1) and splice(n / 2, 0, x): each moves half of the elements.
void BM_SpliceMiddle(benchmark::State& state)
{
    const int n = int(state.range(0));
    Steps(state, {{"splice", {Number(n / 2), Number(1)}}, {"splice", {Number(n / 2), Number(0), Number(7)}}}, n);
}
BENCHMARK(BM_SpliceMiddle)->Arg(1000)->Arg(8000);

void BM_Reverse(benchmark::State& state) { Steps(state, {{"reverse", {}}}, int(state.range(0))); }
BENCHMARK(BM_Reverse)->Arg(1000)->Arg(8000);

void BM_Join(benchmark::State& state) { Steps(state, {{"join", {}}}, int(state.range(0))); }
BENCHMARK(BM_Join)->Arg(1000)->Arg(8000);

} // namespace
