// Path lookups, which instances on paths make every step (a linear scan of the computed table),
// and the table's rebuild after an edit, on a smooth closed path of 32 points at precision 8
// and on a straight one.
#include <benchmark/benchmark.h>

#include <cmath>

#include "sim/path.h"

namespace {

CPath MakePath(int kind)
{
    CPath p;
    p.SetKind(kind);
    p.SetPrecision(8);
    for (int i = 0; i < 32; ++i) {
        const float a = float(i) * 0.19634954f;
        p.AddPoint(400 + 300 * std::cos(a), 300 + 200 * std::sin(a * 2), 100);
    }
    return p;
}

void BM_PathPosition(benchmark::State& state)
{
    const CPath p = MakePath(int(state.range(0)));
    float f = 0, x, y, s;
    for (auto _ : state) {
        p.GetPosition(f, &x, &y, &s);
        benchmark::DoNotOptimize(x);
        f += 0.0137f;
        if (f > 1)
            f -= 1;
    }
    state.counters["entries"] = double(p.Computed().size());
}
BENCHMARK(BM_PathPosition)->Arg(0)->Arg(1);

void BM_PathRebuild(benchmark::State& state)
{
    CPath p = MakePath(int(state.range(0)));
    float x = 0;
    for (auto _ : state) {
        p.ChangePoint(5, x, 10, 100);
        x += 1;
        benchmark::DoNotOptimize(p.GetLength());
    }
}
BENCHMARK(BM_PathRebuild)->Arg(0)->Arg(1);

}  // namespace
