// Cost of an Array used as a queue: one shift and one push a step on a plain Array of 1,000
// and of 8,000 numbers (the length stays the same), reported per element that shift moves;
// one push and one pop a step; and splice of one element out of the middle and back in, and
// reverse and join, on the same Arrays, per element.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "builtins/files/json_value.h"
#include "objects/js_runtime.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"
#include "vm/run/gc.h"
#include "vm/run/interpreter.h"
#include "world/instances/object_runtime.h"

namespace {

void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark failed: %s\n", message);
    std::abort();
}

// An object-globals runtime without a game.
void Runtime()
{
    if (g_VariableNames.globalObject)
        return;
    g_ScriptErrorReporter = StopOnError;
    VM_Init();
    ObjectRuntime_Install();
    Variable_InitNameTables(0, 2);
    g_VariableNames.objectGlobals = true;
    g_VariableNames.globalObject = QNObjectBase::Alloc(64, VALUE_UNSET, false);
    JSON_InstallLinks();
    JS_Init();
}

ScriptValue Method(const char* name)
{
    ScriptValue array, proto, method;
    SetUnset(array);
    SetUnset(proto);
    SetUnset(method);
    JS_Get(g_VariableNames.globalObject, &array, "Array");
    JS_Get(array.obj, &proto, "prototype");
    JS_Get(proto.obj, &method, name);
    return method;
}

void Call(QNObjectBase* self, const ScriptValue& function, std::vector<ScriptValue> args)
{
    ScriptValue result;
    SetReal(result, 0.0);
    JS_CallValue(self, &result, &function, int(args.size()), args.data());
    ReleaseValue(result);
}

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

void BM_ShiftPush(benchmark::State& state)
{
    Runtime();
    const int n = int(state.range(0));
    QNObjectBase* a = Numbers(n);
    const ScriptValue shift = Method("shift"), push = Method("push");
    ScriptValue v;
    SetReal(v, 1.0);
    for (auto _ : state) {
        Call(a, shift, {});
        Call(a, push, {v});
    }
    // Seconds per element moved: a shift moves every element but the first.
    state.counters["per_element"] =
        benchmark::Counter(double(n - 1), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    GC_Collect();
}
BENCHMARK(BM_ShiftPush)->Arg(1000)->Arg(8000);

// One push and one pop a step, the Array used as a stack: nothing moves, so a step should cost
// the same at either length.
void BM_PushPop(benchmark::State& state)
{
    Runtime();
    QNObjectBase* a = Numbers(int(state.range(0)));
    const ScriptValue push = Method("push"), pop = Method("pop");
    ScriptValue v;
    SetReal(v, 1.0);
    for (auto _ : state) {
        Call(a, push, {v});
        Call(a, pop, {});
    }
    GC_Collect();
}
BENCHMARK(BM_PushPop)->Arg(1000)->Arg(8000);

// splice(n / 2, 1) and splice(n / 2, 0, x): each moves half of the elements.
void BM_SpliceMiddle(benchmark::State& state)
{
    Runtime();
    const int n = int(state.range(0));
    QNObjectBase* a = Numbers(n);
    const ScriptValue splice = Method("splice");
    ScriptValue at, one, zero, x;
    SetReal(at, double(n / 2));
    SetReal(one, 1.0);
    SetReal(zero, 0.0);
    SetReal(x, 7.0);
    for (auto _ : state) {
        Call(a, splice, {at, one});
        Call(a, splice, {at, zero, x});
    }
    state.counters["per_element"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    GC_Collect();
}
BENCHMARK(BM_SpliceMiddle)->Arg(1000)->Arg(8000);

void BM_Reverse(benchmark::State& state)
{
    Runtime();
    const int n = int(state.range(0));
    QNObjectBase* a = Numbers(n);
    const ScriptValue reverse = Method("reverse");
    for (auto _ : state)
        Call(a, reverse, {});
    state.counters["per_element"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    GC_Collect();
}
BENCHMARK(BM_Reverse)->Arg(1000)->Arg(8000);

void BM_Join(benchmark::State& state)
{
    Runtime();
    const int n = int(state.range(0));
    QNObjectBase* a = Numbers(n);
    const ScriptValue join = Method("join");
    for (auto _ : state)
        Call(a, join, {});
    state.counters["per_element"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    GC_Collect();
}
BENCHMARK(BM_Join)->Arg(1000)->Arg(8000);

} // namespace
