// A 10,000-triangle model drawn 1,000 times on the recording GL table: the first draw (which
// replays the commands into a recorded batch and makes its buffers) against the later ones
// (ns, GL calls and buffer uploads per draw), and drawing with the draw colour alternating,
// which re-colours the recording and makes its buffers again at every draw.
#include <benchmark/benchmark.h>

#include <cstring>

#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/threed/model.h"
#include "render/draw/primitives.h"
#include "render/backend/vertex_batch.h"
#include "world/rooms/render_install.h"

namespace {

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

void Start()
{
    static bool started = false;
    if (started) return;
    started = true;
    GLRecorder_Install();
    g_GLRecorder.keepLog = false;
    Render_InstallWorldAnswers();
    Graphics_Init(nullptr, 64, 64, 0);
}

// 10,000 triangles in one triangle list of plain vertices.
int32_t TenThousandTriangles()
{
    const int32_t id = GR_Model_Create();
    uint32_t w[10] = {Bits(4)};
    GR_Model_AddCommand(id, kModelBegin, w);
    for (int i = 0; i < 30000; i++) {
        uint32_t v[10] = {Bits(float(i % 100)), Bits(float(i / 100)), Bits(float(i % 3))};
        GR_Model_AddCommand(id, kModelVertex, v);
    }
    uint32_t none[10] = {};
    GR_Model_AddCommand(id, kModelEnd, none);
    return id;
}


void BM_ModelFirstDraw(benchmark::State& state)
{
    Start();
    long draws = 0, calls = 0, uploads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t id = TenThousandTriangles();
        g_GLRecorder.keepLog = true;
        GLRecorder_Clear();
        state.ResumeTiming();
        GR_Model_Draw(id, 0, 0, 0, -1);
        state.PauseTiming();
        calls += long(g_GLRecorder.calls.size());
        uploads += GLRecorder_Count("glBufferData");
        g_GLRecorder.keepLog = false;
        GLRecorder_Clear();
        GR_Model_Destroy(id);
        state.ResumeTiming();
        draws++;
    }
    state.counters["ns/draw"] = benchmark::Counter(double(draws), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["GL calls/draw"] = double(calls) / double(draws);
    state.counters["uploads/draw"] = double(uploads) / double(draws);
}
BENCHMARK(BM_ModelFirstDraw)->Iterations(20);

void Redraws(benchmark::State& state, bool alternate)
{
    Start();
    const int32_t id = TenThousandTriangles();
    GR_Model_Draw(id, 0, 0, 0, -1);
    g_GLRecorder.keepLog = true;
    GLRecorder_Clear();
    long draws = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) {
            if (alternate) GR_SetDrawColour((i & 1) ? 0x00FF00 : 0x0000FF);
            GR_Model_Draw(id, float(i), 0, 0, -1);
        }
        draws += 1000;
    }
    state.counters["ns/draw"] = benchmark::Counter(double(draws), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["GL calls/draw"] = double(g_GLRecorder.calls.size()) / double(draws);
    state.counters["uploads/draw"] = double(GLRecorder_Count("glBufferData")) / double(draws);
    g_GLRecorder.keepLog = false;
    GLRecorder_Clear();
    GR_Model_Destroy(id);
    GR_SetDrawColour(0);
}

void BM_ModelLaterDraws(benchmark::State& state) { Redraws(state, false); }
BENCHMARK(BM_ModelLaterDraws)->Iterations(3);
void BM_ModelDrawColourAlternating(benchmark::State& state) { Redraws(state, true); }
BENCHMARK(BM_ModelDrawColourAlternating)->Iterations(1);

}  // namespace
