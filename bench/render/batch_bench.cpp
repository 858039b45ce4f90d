// The vertex batch and the render-state cache on the recording GL table (no display needed):
// cost per quad, draw calls for a room of same-texture quads, cost per state request and per
// sweep of every state.
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/render_state.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

#include <benchmark/benchmark.h>

namespace {

struct RecordedBackEnd {
    RecordedBackEnd()
    {
        GLRecorder_Install();
        Graphics_Init(nullptr, 640, 480, 0);
        RenderStateManager::Reset();
        Graphics_Flush();
        g_GLRecorder.keepLog = false;
        texture = AllocTexture(256, 256, 0, 6);
    }
    ~RecordedBackEnd()
    {
        FreeTexture(texture);
        Graphics_Shutdown();
        GLRecorder_Uninstall();
    }
    PlatformTexture* texture;
};

void Quad(PlatformTexture* t, float x)
{
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, t, kFormatTextured, 6));
    for (int i = 0; i < 6; i++) v[i] = TexturedVertex{0, 0, 0xFFFFFFFFu, x, float(i), 0};
}

void BM_QuadFormat24(benchmark::State& state)
{
    RecordedBackEnd be;
    float x = 0;
    for (auto _ : state) Quad(be.texture, x += 1);
    Graphics_Flush();
}
BENCHMARK(BM_QuadFormat24);

// 10,000 quads of one texture; with toggle, a blend state is set and set back between quads.
void DrawCallsFor10kQuads(benchmark::State& state, bool toggle)
{
    RecordedBackEnd be;
    long calls = 0;
    for (auto _ : state) {
        g_GLRecorder.drawCalls = 0;
        for (int i = 0; i < 10000; i++) {
            if (toggle) {
                GR_SetBlendMode(1);
                GR_SetBlendMode(0);
            }
            Quad(be.texture, float(i));
        }
        Graphics_Flush();
        calls = g_GLRecorder.drawCalls;
    }
    state.counters["draw_calls"] = double(calls);
}
void BM_DrawCalls10kQuads(benchmark::State& state) { DrawCallsFor10kQuads(state, false); }
void BM_DrawCalls10kQuadsBlendToggled(benchmark::State& state) { DrawCallsFor10kQuads(state, true); }
BENCHMARK(BM_DrawCalls10kQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCalls10kQuadsBlendToggled)->Unit(benchmark::kMicrosecond);

// A request of the value already requested, of a new value, and of the applied value again.
void BM_StateRequest(benchmark::State& state)
{
    RecordedBackEnd be;
    const int mode = int(state.range(0));
    uint32_t n = 0;
    for (auto _ : state) {
        switch (mode) {
        case 0: RenderStateManager::SetRenderState(kRS_AlphaRef, 0); break;
        case 1: RenderStateManager::SetRenderState(kRS_AlphaRef, ++n); break;
        default:
            RenderStateManager::SetRenderState(kRS_AlphaRef, 7);
            RenderStateManager::SetRenderState(kRS_AlphaRef, 0);
            break;
        }
    }
    state.SetLabel(mode == 0 ? "equal" : mode == 1 ? "new" : "new then back (2 requests)");
}
BENCHMARK(BM_StateRequest)->Arg(0)->Arg(1)->Arg(2);

// Every one of the 116 states dirty (Reset marks them all), then one sweep.
void BM_ApplyDirtyAllStates(benchmark::State& state)
{
    RecordedBackEnd be;
    for (auto _ : state) {
        RenderStateManager::Reset();
        RenderStateManager::ApplyDirty();
    }
}
BENCHMARK(BM_ApplyDirtyAllStates);

}  // namespace
