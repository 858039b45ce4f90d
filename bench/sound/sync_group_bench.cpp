// bench_sync_group: the time (µs) of one 16 KB block of a sync group's stream (decoding and mixing
// every member from the same timeline position) with 32 audible members, and with 31 of them
// below 0.01 gain, which are not decoded at all.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/engine/sound.h"
#include "sound/sync_groups.h"

namespace {

std::vector<uint8_t> Ogg()
{
    std::ifstream in(std::string(RUNNER_BENCH_SOURCE_DIR) + "/tests/games/sounds/sine_1k_mono.ogg", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 32 compressed members over one Ogg file; `audible` of them at gain 1, the rest at 0.
void MixBlocks(benchmark::State& state)
{
    const std::vector<uint8_t> ogg = Ogg();
    const int32_t audible = int32_t(state.range(0));
    std::vector<CSound> sounds(32);
    std::vector<CSound*> members;
    for (int32_t i = 0; i < 32; ++i) {
        sounds[size_t(i)].compressed = 1;
        sounds[size_t(i)].compressedData = ogg.data();
        sounds[size_t(i)].compressedLength = int32_t(ogg.size());
        sounds[size_t(i)].gain = i < audible ? 1.0f : 0.0f;
        members.push_back(&sounds[size_t(i)]);
    }
    SyncMixer* mixer = SyncMixer_Open(members.data(), 32, true);
    std::vector<int16_t> out(kSyncBlockBytes / 2);
    for (auto _ : state) {
        SyncMixer_MixBlock(mixer, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SyncMixer_Close(mixer);
    state.SetLabel(std::to_string(audible) + " audible of 32");
}

} // namespace

BENCHMARK(MixBlocks)->Arg(32)->Arg(1)->Unit(benchmark::kMicrosecond);
