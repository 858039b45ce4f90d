// 2D shapes on the recording GL table (no display needed): ns per filled rectangle and per
// filled circle at precision 24, with the allocations each shape makes (none expected).
#include "../allocation_count.h"

#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/graphics_frame.h"
#include "render/draw/primitives.h"
#include "render/state/render_state.h"
#include "render/backend/vertex_batch.h"

#include <benchmark/benchmark.h>

namespace {

struct RecordedFront {
    RecordedFront()
    {
        GLRecorder_Install();
        GR_D3D_Init(nullptr, 640, 480, 0);
        Graphics_Flush();
        g_GLRecorder.keepLog = false;
        GR_InitCircleTable();
    }
    ~RecordedFront()
    {
        Graphics_Shutdown();
        GR_D3D_Finish();
        GLRecorder_Uninstall();
    }
};

template <typename Draw>
void Shapes(benchmark::State& state, Draw draw)
{
    RecordedFront front;
    draw(0.0f);   // the batch is open before counting
    const int64_t mallocs = g_allocations.load();
    float x = 0;
    for (auto _ : state) draw(x += 1);
    state.counters["allocations_per_shape"] =
        double(g_allocations.load() - mallocs) / double(state.iterations());
    Graphics_Flush();
}

void BM_FilledRectangle(benchmark::State& state)
{
    Shapes(state, [](float x) { GR_Draw_Rectangle(x, 10, x + 20, 30, false); });
}
BENCHMARK(BM_FilledRectangle);

void BM_FilledCircle24(benchmark::State& state)
{
    Shapes(state, [](float x) { GR_Draw_Circle(x, 50, 16, false); });
}
BENCHMARK(BM_FilledCircle24);

}  // namespace
