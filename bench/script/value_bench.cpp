// Script value costs: copy and release by kind, array fills in both
// directions, property-map gets and puts at several map sizes, and releasing many small arrays.
#include <benchmark/benchmark.h>

#include <vector>

#include "script/object_base.h"
#include "script/value.h"

namespace {

void CopyRelease(benchmark::State& state, ScriptValue& src) {
    ScriptValue dest;
    SetUndefined(dest);
    for (auto _ : state) {
        CopyValue(dest, src);
        benchmark::DoNotOptimize(dest);
        ReleaseValue(dest);
    }
}

void BM_CopyReleaseReal(benchmark::State& state) {
    ScriptValue v;
    SetReal(v, 1.5);
    CopyRelease(state, v);
}
BENCHMARK(BM_CopyReleaseReal);

void BM_CopyReleaseString(benchmark::State& state) {
    ScriptValue v;
    InitValueString(&v, "a shared text");
    CopyRelease(state, v);
    ReleaseValue(v);
}
BENCHMARK(BM_CopyReleaseString);

void BM_CopyReleaseArray(benchmark::State& state) {
    ScriptValue v, one;
    SetUndefined(v);
    SetReal(one, 1);
    AssignValue(&v, &one, 0);
    CopyRelease(state, v);
    ReleaseValue(v);
}
BENCHMARK(BM_CopyReleaseArray);

// Fills one row of n elements per iteration, from index 0 up or from n - 1
// down (the second allocates the row once).
void Fill(benchmark::State& state, bool ascending) {
    const int n = int(state.range(0));
    ScriptValue x;
    SetReal(x, 2);
    for (auto _ : state) {
        ScriptValue a;
        SetUndefined(a);
        for (int i = 0; i < n; ++i) AssignValue(&a, &x, ascending ? i : n - 1 - i);
        benchmark::DoNotOptimize(a.arr);
        ReleaseValue(a);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ArrayFillAscending(benchmark::State& state) { Fill(state, true); }
void BM_ArrayFillDescending(benchmark::State& state) { Fill(state, false); }
BENCHMARK(BM_ArrayFillAscending)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ArrayFillDescending)->Arg(100)->Arg(1000)->Arg(10000);

void BM_PropertyGet(benchmark::State& state) {
    const int n = int(state.range(0));
    QNObjectBase* o = QNObjectBase::Alloc(0, VALUE_UNSET, false);
    for (int s = 0; s < n; ++s) o->GetSlot(s);
    int s = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(o->GetSlot(s));
        if (++s == n) s = 0;
    }
    QNObjectBase::Free(o);
}
BENCHMARK(BM_PropertyGet)->Arg(8)->Arg(100)->Arg(1000);

// Makes a fresh object's cells for n slots (map growth included).
void BM_PropertyPut(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        QNObjectBase* o = QNObjectBase::Alloc(0, VALUE_UNSET, false);
        for (int s = 0; s < n; ++s) benchmark::DoNotOptimize(o->GetSlot(s));
        QNObjectBase::Free(o);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PropertyPut)->Arg(8)->Arg(100)->Arg(1000);

// Releases 1,000,000 small arrays ([i], one element each): held by one array that is released
// (range 1), or each released by its own value (range 0). Only the release is timed.
void BM_ReleaseSmallArrays(benchmark::State& state) {
    constexpr int kCount = 1000000;
    const bool nested = state.range(0) != 0;
    std::vector<ScriptValue> small(nested ? 0 : kCount);
    for (auto _ : state) {
        state.PauseTiming();
        ScriptValue outer;
        SetUndefined(outer);
        for (int i = 0; i < kCount; ++i) {
            ScriptValue one, item;
            SetReal(one, i);
            SetUndefined(item);
            AssignValue(&item, &one, 0);
            if (nested) {
                AssignValue(&outer, &item, i);
                ReleaseValue(item);
            } else {
                MoveValue(small[size_t(i)], item);
            }
        }
        state.ResumeTiming();
        if (nested)
            ReleaseValue(outer);
        else
            for (ScriptValue& v : small) ReleaseValue(v);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReleaseSmallArrays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
