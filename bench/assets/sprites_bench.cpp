// Sprite drawing on the recording GL table (no display): 10,000 sprites of which 90% lie
// outside the view, ns per culled and per drawn sprite, and draw calls per frame.
#include "assets/sprite.h"
#include "core/memory/memory.h"
#include "render/images/bitmap32.h"
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kSprites = 10000;

// Gives each benchmark a graphics front on the recorder and one 32 x 32 white sprite. The recorder
// goes in before Graphics_Init and comes out last, so start-up and shutdown both run against it.
struct Scene {
    Scene()
    {
        GLRecorder_Install();
        Graphics_Init(nullptr, 640, 480, 0);
        RenderStateManager::Reset();
        Graphics_Flush();
        // Only the log is switched off; the drawCalls count is still read by BM_FrameOfSprites.
        g_GLRecorder.keepLog = false;
        sprite.width = sprite.height = 32;
        sprite.xOrigin = sprite.yOrigin = 16;
        sprite.frameCount = sprite.bitmapCount = 1;
        sprite.bitmaps = static_cast<CBitmap32**>(MEMORY_ALLOC(sizeof(CBitmap32*)));
        sprite.bitmaps[0] = new CBitmap32(32, 32, 0xFFFFFFFFu);
        sprite.CreateTextures();
        sprite.BuildFrameEntries();
        sprite.ComputeCullRadius();
        // The cull rectangle is set by hand to the 640 x 480 view, so a sprite at x = 5000 lies
        // well outside it.
        g_GraphicsFrame.worldCull = CullRect{0, 0, 640, 480};
        g_GraphicsFrame.worldTransformChanged = false;
    }
    ~Scene()
    {
        sprite.Clear();
        Graphics_ResetBatch();
        GR_Texture_FreeAll();
        Graphics_Shutdown();
        GLRecorder_Uninstall();
    }
    CSprite sprite;
};

// Every tenth sprite on the screen, the rest far to its right.
float X(int i) { return i % 10 == 0 ? float(i % 600 + 20) : float(5000 + i); }

void BM_FrameOfSprites(benchmark::State& state)
{
    Scene s;
    long calls = 0;
    for (auto _ : state) {
        // drawCalls keeps running from frame to frame, so a frame's share is the difference; the
        // counter reports the last frame's.
        const long before = g_GLRecorder.drawCalls;
        for (int i = 0; i < kSprites; ++i)
            s.sprite.SpriteDraw(0, X(i), float(i % 400 + 40), 1, 1, 0, 0xFFFFFF, 1);
        // The flush comes before the count is read, so draws still waiting in the batch belong to
        // this frame.
        Graphics_Flush();
        calls = g_GLRecorder.drawCalls - before;
    }
    state.counters["draw_calls_per_frame"] = double(calls);
    // An average over all 10,000 sprites, of which 1,000 are on the screen and 9,000 are culled.
    state.counters["ns_per_sprite"] =
        benchmark::Counter(double(kSprites), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameOfSprites)->Unit(benchmark::kMicrosecond);

void BM_CulledSprite(benchmark::State& state)
{
    Scene s;
    // x only moves right from here. Even where a float is too large for adding 1 to change it, the
    // sprite stays outside the view.
    float x = 5000;
    for (auto _ : state) s.sprite.SpriteDraw(0, x += 1, 100, 1, 1, 0, 0xFFFFFF, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CulledSprite);

void BM_DrawnSprite(benchmark::State& state)
{
    Scene s;
    int i = 0;
    for (auto _ : state) {
        s.sprite.SpriteDraw(0, float(i++ % 600 + 20), 100, 1, 1, 0, 0xFFFFFF, 1);
        // One flush per 4096 sprites bounds the batch and spreads the flush's cost thinly over the
        // sprites.
        if ((i & 4095) == 0) Graphics_Flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawnSprite);

}  // namespace
