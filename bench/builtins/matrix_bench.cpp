// Matrices: ns and C-library allocations per CMatrix::Multiply, per matrix_build call and per
// matrix_multiply built-in call (two 16-element arrays in, a new one out).
#include <benchmark/benchmark.h>

#include "../allocation_count.h"
#include "../../fuzz/builtin_calls.h"
#include "builtins/registration.h"
#include "core/maths/matrix.h"
#include "vm/calls/result_arrays.h"
#include "world/gamefile/header.h"

namespace {

using builtin_calls::Number;

// Times matrix work at two levels: directly on CMatrix objects, and through function pointers
// taken from the built-in table. The built-in benchmarks call Register first, because they use the
// index from Function_Find without checking it. Each benchmark notes g_allocations just before its
// loop and hands that value to PerCall, which works out the counters once the loop has ended.
void Register()
{
    int32_t index;
    if (Function_Find("matrix_build", &index)) return;
    g_GameHeader.version2 = true;
    builtin_calls::QuietErrors();
    InitBSLFunctions();
}

void PerCall(benchmark::State& state, int64_t before)
{
    state.counters["allocs/call"] = double(g_allocations.load() - before) / double(state.iterations());
    // Iterations per second, inverted to time per iteration: 1,000,000 iterations in 0.02 s come
    // out as 20 ns.
    state.counters["ns/call"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CMatrixMultiply(benchmark::State& state)
{
    CMatrix a, b, r;
    a.BuildRotationZ(30);
    b.BuildRotationX(45);
    const int64_t before = g_allocations.load();
    for (auto _ : state) {
        r.Multiply(a, b);
        benchmark::DoNotOptimize(r);
        // Changes an input after each multiply, so the compiler cannot treat the product as
        // constant and move it out of the loop.
        a.m[12] = r.m[0];
    }
    PerCall(state, before);
}
BENCHMARK(BM_CMatrixMultiply);

void BM_MatrixBuild(benchmark::State& state)
{
    Register();
    int32_t index;
    Function_Find("matrix_build", &index);
    BuiltinFunction* f = &g_BuiltinFunctions[index];
    ScriptValue args[9] = {Number(1), Number(2), Number(3), Number(10), Number(20), Number(30), Number(1), Number(2), Number(3)};
    const int64_t before = g_allocations.load();
    for (auto _ : state) {
        ScriptValue result = Number(0);
        f->fn(&result, nullptr, nullptr, 9, args);
        // Released inside the loop so that results do not pile up; the time of a call therefore
        // includes freeing its result.
        ReleaseValue(result);
    }
    PerCall(state, before);
}
BENCHMARK(BM_MatrixBuild);

// Widens the 16 floats to doubles, the element type handed to SetResultRealArray. The caller owns
// the returned value and has to release it.
ScriptValue Matrix(float turn)
{
    CMatrix m;
    m.BuildRotationY(turn);
    double reals[16];
    for (int i = 0; i < 16; i++) reals[i] = m.m[i];
    ScriptValue v = Number(0);
    SetResultRealArray(&v, 16, reals);
    return v;
}

void BM_MatrixMultiplyBuiltin(benchmark::State& state)
{
    Register();
    ScriptValue a = Matrix(10), b = Matrix(20);
    int32_t index;
    Function_Find("matrix_multiply", &index);
    BuiltinFunction* f = &g_BuiltinFunctions[index];
    ScriptValue args[2];
    const int64_t before = g_allocations.load();
    for (auto _ : state) {
        // The arguments are set from a and b on each pass and released after the call, so that
        // copying is timed too; a and b keep their own hold on the arrays until the end.
        CopyValue(args[0], a);
        CopyValue(args[1], b);
        ScriptValue result = Number(0);
        f->fn(&result, nullptr, nullptr, 2, args);
        ReleaseValue(result);
        ReleaseValue(args[0]);
        ReleaseValue(args[1]);
    }
    PerCall(state, before);
    ReleaseValue(a);
    ReleaseValue(b);
}
BENCHMARK(BM_MatrixMultiplyBuiltin);

}  // namespace
