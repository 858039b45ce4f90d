// Vector sprites on the recording GL table (no display needed): a frame of 100 subshapes,
// each a square with its fill fringe and an outline, drawn without and with anti-aliasing.
#include "../allocation_count.h"

#include <vector>

#include "assets/sprite.h"
#include "assets/vector_draw.h"
#include "gamebuild/vector_shapes.h"
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/graphics_frame.h"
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
    }
    ~RecordedFront()
    {
        Graphics_Shutdown();
        GR_D3D_Finish();
        GLRecorder_Uninstall();
    }
};

// Builds one item, a filled square with an outline part, and a single frame that places it 100
// times, then returns the serialised bytes that ReadVectorData takes.
std::vector<uint8_t> HundredSquares()
{
    namespace vec = gb::vec;
    vec::Shapes s;
    s.version = 6;
    vec::Item item;
    item.id = 1;
    vec::Group g;
    g.fills.push_back(vec::Fill{});
    g.lines.push_back(0xFF000000);
    vec::Part p;
    // Corners as x, y pairs; the two triangles below share the diagonal from corner 0 to corner 2.
    p.fill_vertices = {0, 0, 200, 0, 200, 200, 0, 200};
    p.fill_triangles = {0, 1, 2, 0, 2, 3};
    // Pairs of corner indices, one for each edge, closing with 3 to 0. The offsets after them give
    // each corner an outward direction, such as -1, -1 for the corner at 0, 0.
    p.fill_fringe = {0, 1, 1, 2, 2, 3, 3, 0};
    p.fill_offsets = {-1, -1, 1, -1, 1, 1, -1, 1};
    p.line = 0;
    // The outline is a single strip, 200 by 10, along the square's first edge.
    p.line_vertices = {0, 0, 200, 0, 200, 10, 0, 10};
    p.line_triangles = {0, 1, 2, 0, 2, 3};
    g.parts.push_back(p);
    item.groups.push_back(g);
    s.items.push_back(item);
    // Ten columns and ten rows at a step of 400 span 4000.
    s.bounds[1] = s.bounds[3] = 4000;
    vec::Frame f;
    for (int i = 0; i < 100; ++i) {
        vec::Placement pl;
        pl.depth = i + 1;
        // Placement 37, for example, goes to column 7 and row 3, at 2800, 1200.
        pl.matrix.tx = float(i % 10) * 400;
        pl.matrix.ty = float(i / 10) * 400;
        f.placements.push_back(pl);
    }
    s.frames.push_back(f);
    return vec::write(s);
}

void Frame(benchmark::State& state, bool antiAlias)
{
    // Declared before the sprite, so the sprite is destroyed while the graphics front is still up.
    RecordedFront front;
    CSprite sprite;
    const std::vector<uint8_t> bytes = HundredSquares();
    sprite.ReadVectorData(bytes.data(), bytes.size(), 0, 0, nullptr, 0);
    sprite.kind = kSpriteVector;
    g_VectorAA = antiAlias;
    // One draw ahead of the count keeps first-use allocations out of allocations_per_frame.
    sprite.DrawVectorFrame(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    const int64_t mallocs = g_allocations.load();
    for (auto _ : state) {
        sprite.DrawVectorFrame(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        Graphics_Flush();
    }
    state.counters["allocations_per_frame"] = double(g_allocations.load() - mallocs) / double(state.iterations());
    // The flag is global, so it is put back for whichever benchmark runs next.
    g_VectorAA = false;
}

void BM_Vector100Subshapes(benchmark::State& state) { Frame(state, false); }
BENCHMARK(BM_Vector100Subshapes)->Unit(benchmark::kMicrosecond);

void BM_Vector100SubshapesAntiAliased(benchmark::State& state) { Frame(state, true); }
BENCHMARK(BM_Vector100SubshapesAntiAliased)->Unit(benchmark::kMicrosecond);

}  // namespace
