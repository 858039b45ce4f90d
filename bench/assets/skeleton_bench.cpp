// Skeleton sprites on the recording GL table (no display needed): 100 skeletons of 30 bones
// (a chain of 27 with a region on each, a two-bone IK at its end reaching for a moving target,
// and a mesh of 16 vertices weighted to the chain's first bones), posed at the next frame of a
// looping animation of curved keys and drawn; the pose alone; and the allocations a frame of
// all 100 makes.
#include "../allocation_count.h"

#include <memory>
#include <string>
#include <vector>

#include "assets/skeleton_scramble.h"
#include "assets/skeleton_sprite.h"
#include "core/memory/memory.h"
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/graphics_frame.h"
#include "render/images/image_decode.h"
#include "render/backend/vertex_batch.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kBones = 30, kSkeletons = 100;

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

// Bones b0 (root), b1..b27 a chain, t the IK target and m a spare under the root; a region on
// every chain bone, the weighted mesh on the root. Every chain bone turns with curved keys; the
// target moves, so the IK of b26 and b27 works every frame.
std::unique_ptr<CSkeletonSprite> MakeSprite()
{
    const int chain = kBones - 3;
    auto n = [](int i) { return std::to_string(i); };
    std::string json = "{\"bones\":[{\"name\":\"b0\"}";
    for (int i = 1; i <= chain; ++i)
        json += ",{\"name\":\"b" + n(i) + "\",\"parent\":\"b" + n(i - 1) + "\",\"x\":4,\"length\":4}";
    json += ",{\"name\":\"t\",\"parent\":\"b0\",\"x\":100,\"y\":10},{\"name\":\"m\",\"parent\":\"b0\"}],";
    json += "\"ik\":[{\"name\":\"reach\",\"bones\":[\"b" + n(chain - 1) + "\",\"b" + n(chain) +
            "\"],\"target\":\"t\"}],\"slots\":[";
    for (int i = 1; i <= chain; ++i)
        json += std::string(i > 1 ? "," : "") + "{\"name\":\"s" + n(i) + "\",\"bone\":\"b" + n(i) +
                "\",\"attachment\":\"r\"}";
    json += ",{\"name\":\"skin\",\"bone\":\"b0\",\"attachment\":\"w\"}],\"skins\":{\"default\":{";
    for (int i = 1; i <= chain; ++i)
        json += std::string(i > 1 ? "," : "") + "\"s" + n(i) + "\":{\"r\":{\"width\":8,\"height\":8}}";
    // A 4 x 4 grid, each vertex bound to two of b1..b4 with weights 0.75 and 0.25.
    std::string uvs, vertices, triangles;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int k = y * 4 + x;
            uvs += std::string(k ? "," : "") + std::to_string(x / 3.0) + "," + std::to_string(y / 3.0);
            vertices += std::string(k ? "," : "") + "2," + n(1 + x % 4) + "," + n(x * 4) + "," + n(y * 4) +
                        ",0.75," + n(1 + (x + 1) % 4) + "," + n(x * 4 - 4) + "," + n(y * 4) + ",0.25";
            if (x < 3 && y < 3)
                triangles += std::string(triangles.empty() ? "" : ",") + n(k) + "," + n(k + 1) + "," + n(k + 4) +
                             "," + n(k + 1) + "," + n(k + 5) + "," + n(k + 4);
        }
    json += ",\"skin\":{\"w\":{\"type\":\"mesh\",\"path\":\"r\",\"uvs\":[" + uvs + "],\"triangles\":[" + triangles +
            "],\"vertices\":[" + vertices + "],\"hull\":12}}";
    json += "}},\"animations\":{\"wave\":{\"bones\":{";
    const char* curve = ",\"curve\":[0.25,0,0.75,1]";
    for (int i = 1; i <= chain; ++i)
        json += std::string(i > 1 ? "," : "") + "\"b" + n(i) + "\":{\"rotate\":[{\"time\":0,\"angle\":0" + curve +
                "},{\"time\":1,\"angle\":10" + curve + "},{\"time\":2,\"angle\":0}]}";
    json += ",\"t\":{\"translate\":[{\"time\":0,\"x\":0,\"y\":0" + std::string(curve) +
            "},{\"time\":1,\"x\":-20,\"y\":30" + curve + "},{\"time\":2,\"x\":0,\"y\":0}]}";
    json += "}}}}";
    const std::string atlas = "\npage.png\nsize: 16,16\nr\n  xy: 0, 0\n  size: 16, 16\n";
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    size_t pngSize = 0;
    uint8_t* png = EncodePNG(pixels.data(), 16, 16, &pngSize);
    std::vector<uint8_t> block(json.begin(), json.end());
    Skeleton_ScrambleText(block.data(), block.size());
    std::vector<uint8_t> a(atlas.begin(), atlas.end());
    Skeleton_ScrambleText(a.data(), a.size());
    block.insert(block.end(), a.begin(), a.end());
    block.insert(block.end(), png, png + pngSize);
    MEMORY_FREE(png);
    return std::make_unique<CSkeletonSprite>(block.data(), int32_t(json.size()), int32_t(atlas.size()),
                                             int32_t(pngSize), 16, 16);
}

void Skeletons(benchmark::State& state, bool draw)
{
    RecordedFront front;
    std::unique_ptr<CSkeletonSprite> sprite = MakeSprite();
    if (!sprite->IsValid()) {
        state.SkipWithError(sprite->error.c_str());
        return;
    }
    std::vector<std::unique_ptr<CSkeletonInstance>> states;
    for (int i = 0; i < kSkeletons; ++i)
        states.push_back(std::make_unique<CSkeletonInstance>(sprite.get()));
    int32_t frame = 0;
    auto one = [&] {
        ++frame;
        for (int i = 0; i < kSkeletons; ++i) {
            states[size_t(i)]->SetPose(frame, float(i * 6), 100, 1, 1, 0, nullptr);
            if (draw)
                Skeleton_DrawSkeleton(states[size_t(i)]->skeleton, 0xFFFFFF, 1);
        }
        if (draw)
            Graphics_Flush();
    };
    one();
    const int64_t mallocs = g_allocations.load();
    for (auto _ : state)
        one();
    state.counters["allocations_per_frame"] = double(g_allocations.load() - mallocs) / double(state.iterations());
    state.counters["us_per_skeleton"] = benchmark::Counter(double(state.iterations()) * kSkeletons,
                                                           benchmark::Counter::kIsRate |
                                                               benchmark::Counter::kInvert);
    states.clear();
}

void BM_Skeletons100PosedAndDrawn(benchmark::State& state) { Skeletons(state, true); }
BENCHMARK(BM_Skeletons100PosedAndDrawn)->Unit(benchmark::kMicrosecond);

void BM_Skeletons100PoseAlone(benchmark::State& state) { Skeletons(state, false); }
BENCHMARK(BM_Skeletons100PoseAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
