// A full screen of tilemap cells on the recording GL table (no display needed): a 200 x 200
// map of 16 x 16 tiles, some mirrored, flipped or rotated, scrolled by one pixel a frame under
// a 640 x 480 culling rectangle. Reports ns per drawn cell and the vertices and draw calls of
// a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/graphics_frame.h"
#include "world/layers/layer_draw.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"
#include "world/layers/layer.h"
#include "world/layers/layer_links.h"

namespace {

int32_t s_slot = -1;
std::vector<uint32_t> s_frames;

bool TileSet(int32_t, TileSetInfo* out)
{
    *out = TileSetInfo{16, 16, 0, 0, 16, 1, 256, 100000, reinterpret_cast<const uint8_t*>(s_frames.data())};
    return true;
}

bool TileSetImage(int32_t, const void** entry, int32_t* slot, int32_t* width, int32_t* height)
{
    *entry = nullptr;
    *slot = s_slot;
    *width = *height = 256;
    return true;
}

void BM_TilemapFullScreen(benchmark::State& state)
{
    GLRecorder_Install();
    GR_D3D_Init(nullptr, 640, 480, 0);
    g_GLRecorder.keepLog = false;
    std::vector<uint32_t> pixels(256 * 256, 0xFFFFFFFFu);
    s_slot = GR_Texture_CreateFromPixels(256, 256, reinterpret_cast<const uint8_t*>(pixels.data()),
                                         pixels.size() * 4);
    s_frames.resize(256);
    for (uint32_t i = 0; i < 256; ++i)
        s_frames[i] = i;
    g_LayerAssets.tileSet = TileSet;
    g_LayerAssets.tileSetImage = TileSetImage;

    std::vector<uint32_t> cells(200 * 200);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = uint32_t(1 + i % 255) | (i % 7 == 0 ? kTileMirror : 0) | (i % 11 == 0 ? kTileRotate : 0);
    CLayerTilemapElement map{};
    map.type = kLayerElementTilemap;
    map.tileset = 0;
    map.width = map.height = 200;
    map.data = cells.data();
    map.mask = kTileDefaultMask;
    CLayer layer{};

    const CullRect cull{0, 0, 640, 480};
    long calls = 0, vertices = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        layer.x = -float(frames % 1000);
        g_GLRecorder.drawCalls = g_GLRecorder.verticesDrawn = 0;
        LayerDraw_Tilemap(cull, &layer, &map, 0, 0, 0);
        Graphics_Flush();
        calls += g_GLRecorder.drawCalls;
        vertices += g_GLRecorder.verticesDrawn;
        ++frames;
    }
    // 41 x 31 cells reach into the rectangle while it scrolls by whole pixels.
    state.SetItemsProcessed(frames * 41 * 31);
    state.counters["draw_calls_per_frame"] = double(calls) / double(frames);
    state.counters["vertices_per_frame"] = double(vertices) / double(frames);
    g_LayerAssets = {};
    GR_Texture_FreeAll();
    Graphics_Shutdown();
    GR_D3D_Finish();
    GLRecorder_Uninstall();
}
BENCHMARK(BM_TilemapFullScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
