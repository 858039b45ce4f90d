// SetViewArea on the recording GL table (no display needed): a rectangle seen before is copied
// from the view camera cache; a new one is built and cached (the 16 slots cycle).
#include "render/cameras/camera.h"
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/render_state.h"
#include "render/state/view_area.h"
#include "render/backend/vertex_batch.h"

#include <benchmark/benchmark.h>

namespace {

struct DefaultCamera {
    DefaultCamera()
    {
        GLRecorder_Install();
        Graphics_Init(nullptr, 640, 480, 0);
        RenderStateManager::Reset();
        Graphics_Flush();
        g_GLRecorder.keepLog = false;
        CCameraManager::Clear();
        ViewCameraCache_Clear();
        g_DefaultCameraId = CCameraManager::CreateCamera()->id;
    }
    ~DefaultCamera()
    {
        CCameraManager::Clear();
        g_DefaultCameraId = -1;
        Graphics_Shutdown();
        GLRecorder_Uninstall();
    }
};

// The same two rectangles in turn, as a surface set and reset do each frame: cache hits.
void BM_SetViewAreaCached(benchmark::State& state)
{
    DefaultCamera c;
    int i = 0;
    for (auto _ : state) {
        if (++i & 1) SetViewArea(0, 0, 640, 480, 0);
        else SetViewArea(0, 0, 64, 64, 0);
    }
}
BENCHMARK(BM_SetViewAreaCached);

// A new rectangle every call: built, applied and cached.
void BM_SetViewAreaNew(benchmark::State& state)
{
    DefaultCamera c;
    float x = 0;
    for (auto _ : state) SetViewArea(x += 1, 0, 640, 480, 0);
}
BENCHMARK(BM_SetViewAreaNew);

}  // namespace
