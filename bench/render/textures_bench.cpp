// Textured quads and texture pages on the recording GL table (no display needed): ns per quad
// of the entry drawers, and ms to decode a 1024 x 1024 page and upload it with and without
// mip-maps (the upload itself is the recorder's; the mip-maps are built on the CPU).
#include "core/memory/memory.h"
#include "render/threed/d3d_state.h"
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/images/image_decode.h"
#include "render/state/render_state.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct RecordedBackEnd {
    RecordedBackEnd()
    {
        GLRecorder_Install();
        Graphics_Init(nullptr, 640, 480, 0);
        RenderStateManager::Reset();
        Graphics_Flush();
        g_GLRecorder.keepLog = false;
        const std::vector<uint8_t> px(size_t(256) * 256 * 4, 0xFF);
        slot = GR_Texture_CreateFromPixels(256, 256, px.data(), px.size());
        const int fields[11] = {16, 16, 32, 32, 2, 2, 30, 30, 34, 34, slot};
        for (int i = 0; i < 11; i++) entry.Set(TexturePageField(i), fields[i]);
    }
    ~RecordedBackEnd()
    {
        Graphics_ResetBatch();
        GR_Texture_FreeAll();
        Graphics_Shutdown();
        GLRecorder_Uninstall();
    }
    int slot;
    TexturePageEntry entry{};
};

void BM_DrawTPE(benchmark::State& state)
{
    RecordedBackEnd b;
    float x = 0;
    for (auto _ : state) GR_Texture_DrawTPE(&b.entry, x += 1, 10);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawTPE);

void BM_DrawExtTPE(benchmark::State& state)
{
    RecordedBackEnd b;
    const float angle = float(state.range(0)) * 0.5f;   // 0: unrotated; 1: half a radian
    float x = 0;
    for (auto _ : state) GR_Texture_DrawExtTPE(&b.entry, 16, 16, x += 1, 10, 2, 2, angle, 0xFFFFFF, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawExtTPE)->Arg(0)->Arg(1);

// Decoding a 1024 x 1024 PNG page and making its GL texture; Arg(1) with mip-maps.
void BM_DecodeAndUploadPage(benchmark::State& state)
{
    RecordedBackEnd b;
    std::vector<uint32_t> pixels(size_t(1024) * 1024);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    size_t size = 0;
    uint8_t* png = EncodePNG(pixels.data(), 1024, 1024, &size);
    RenderStateManager::SetSamplerState(0, kSS_MipEnable, uint32_t(state.range(0)));
    for (auto _ : state) {
        PlatformTexture* t = CreateTextureFromData(png, int(size), nullptr, 6, false);
        PrefetchTexture(t);
        FreeTexture(t);
    }
    MEMORY_FREE(png);
}
BENCHMARK(BM_DecodeAndUploadPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
