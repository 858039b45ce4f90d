// Particle systems on the recording GL table (no display): 100,000 live particles held steady
// by two streams (a normal and an additive square type, in runs of 500), updated and drawn
// each frame. Counters: ns per particle for the update and for the drawing, vertices and draw
// calls per frame, and the C library allocations per frame once the system is warm.
#include "core/memory/memory.h"
#include "render/images/builtin_images.h"
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"
#include "sim/particle_draw.h"
#include "sim/particle_system.h"
#include "sim/particle_types.h"

#include <benchmark/benchmark.h>

#include "../allocation_count.h"

namespace {

constexpr int32_t kLife = 100;
constexpr int32_t kPerStep = 500;   // per stream: two streams x 500 x life 100 = 100,000

struct Scene {
    Scene()
    {
        GLRecorder_Install();
        Graphics_Init(nullptr, 640, 480, 0);
        RenderStateManager::Reset();
        Graphics_Flush();
        g_GLRecorder.keepLog = false;
        BuiltinImages_Init();
        Particle_Init();
        Particle_CreateTextures();
        system = ParticleSystem_Create(-1, true);
        for (bool additive : {false, true}) {
            const int32_t type = ParticleType_Create();
            ParticleType_SetShape(type, 2);
            ParticleType_SetLife(type, kLife, kLife);
            ParticleType_SetSpeed(type, 0.5f, 2, 0, 0);
            ParticleType_SetDirection(type, 0, 360, 0, 0);
            ParticleType_SetSize(type, 0.1f, 0.3f, 0, 0);
            ParticleType_SetColour2(type, 0x00FFFF, 0x0000FF);
            ParticleType_SetAlpha2(type, 1, 0);
            ParticleType_SetBlend(type, additive);
            const int32_t emitter = ParticleEmitter_Create(system);
            ParticleEmitter_SetRegion(system, emitter, 100, 540, 100, 380, 1, 0);
            ParticleEmitter_Stream(system, emitter, type, kPerStep);
        }
        for (int i = 0; i < kLife + 2; ++i)
            ParticleSystem_Update(system);
        // Warm: the shape's texture is decoded and uploaded at its first drawing.
        ParticleSystem_Draw(system);
        Graphics_Flush();
    }
    ~Scene()
    {
        Particle_Shutdown();
        Graphics_ResetBatch();
        GR_Texture_FreeAll();
        Graphics_Shutdown();
        GLRecorder_Uninstall();
    }
    int32_t system = -1;
};

void BM_UpdateFrame(benchmark::State& state)
{
    Scene s;
    // Counted inside the loop, so that the harness's own allocations stay out.
    int64_t before = -1, after = 0;
    for (auto _ : state) {
        if (before < 0)
            before = g_allocations.load();
        ParticleSystem_Update(s.system);
        after = g_allocations.load();
    }
    const double live = ParticleSystem_ParticleCount(s.system);
    state.counters["particles"] = live;
    state.counters["allocations_per_frame"] = double(after - before) / double(state.iterations());
    state.counters["ns_per_particle"] =
        benchmark::Counter(live, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateFrame)->Unit(benchmark::kMillisecond);

void BM_DrawFrame(benchmark::State& state)
{
    Scene s;
    long calls = 0, vertices = 0;
    int64_t before = -1, after = 0;
    for (auto _ : state) {
        if (before < 0)
            before = g_allocations.load();
        const long callsBefore = g_GLRecorder.drawCalls, verticesBefore = g_GLRecorder.verticesDrawn;
        ParticleSystem_Draw(s.system);
        Graphics_Flush();
        calls = g_GLRecorder.drawCalls - callsBefore;
        vertices = g_GLRecorder.verticesDrawn - verticesBefore;
        after = g_allocations.load();
    }
    const double live = ParticleSystem_ParticleCount(s.system);
    state.counters["particles"] = live;
    state.counters["draw_calls_per_frame"] = double(calls);
    state.counters["vertices_per_frame"] = double(vertices);
    state.counters["allocations_per_frame"] = double(after - before) / double(state.iterations());
    state.counters["ns_per_particle"] =
        benchmark::Counter(live, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMillisecond);

}  // namespace
