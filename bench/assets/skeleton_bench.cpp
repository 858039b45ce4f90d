// Skeleton sprites on the recording GL table (no display needed): 100 skeletons of 30 bones,
// each bone showing a region, posed at the next frame of a looping animation and drawn; the
// pose alone; and the allocations a frame of all 100 makes.
#include "../allocation_count.h"

#include <memory>
#include <string>
#include <vector>

#include "assets/skeleton_scramble.h"
#include "assets/skeleton_sprite.h"
#include "core/memory.h"
#include "render/device.h"
#include "render/gl_recorder.h"
#include "render/graphics_frame.h"
#include "render/image_decode.h"
#include "render/vertex_batch.h"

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

// A chain of 30 bones, a region on each, one animation turning every bone.
std::unique_ptr<CSkeletonSprite> MakeSprite()
{
    std::string json = "{\"bones\":[{\"name\":\"b0\"}";
    for (int i = 1; i < kBones; ++i)
        json += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(i - 1) + "\",\"x\":4}";
    json += "],\"slots\":[";
    for (int i = 0; i < kBones; ++i)
        json += std::string(i ? "," : "") + "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" + std::to_string(i) +
                "\",\"attachment\":\"r\"}";
    json += "],\"skins\":{\"default\":{";
    for (int i = 0; i < kBones; ++i)
        json += std::string(i ? "," : "") + "\"s" + std::to_string(i) + "\":{\"r\":{\"width\":8,\"height\":8}}";
    json += "}},\"animations\":{\"wave\":{\"bones\":{";
    for (int i = 0; i < kBones; ++i)
        json += std::string(i ? "," : "") + "\"b" + std::to_string(i) +
                "\":{\"rotate\":[{\"time\":0,\"angle\":0},{\"time\":1,\"angle\":30},{\"time\":2,\"angle\":0}]}";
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
