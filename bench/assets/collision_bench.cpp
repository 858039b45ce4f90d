// Precise collision of two 64 x 64 sprites with stored masks: ns per pixel-pair test,
// unrotated, rotated and scaled, and the first-use unpacking of stored masks.
#include "assets/sprite.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A 64 x 64 sprite whose stored mask is a ring (solid where 24 <= distance <= 30 from the
// centre): overlapping boxes rarely meet on the first pixel, so the scan does real work.
struct RingSprite {
    RingSprite()
    {
        bits.assign(64 * 8, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int d2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
                if (d2 >= 24 * 24 && d2 <= 30 * 30) bits[size_t(y * 8 + x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
        sprite.width = sprite.height = 64;
        sprite.frameCount = 1;
        sprite.storedMaskCount = 1;
        sprite.storedMasks = bits.data();
        sprite.storedMaskWidth = sprite.storedMaskHeight = 64;
        sprite.bboxRight = sprite.bboxBottom = 63;
    }
    std::vector<uint8_t> bits;
    CSprite sprite;
};

void BM_PrecisePair(benchmark::State& state)
{
    RingSprite a, b;
    const float angle = state.range(0) == 1 ? 30.0f : 0.0f;
    const float scale = state.range(0) == 2 ? 1.5f : 1.0f;
    // The second ring a few pixels off: the boxes overlap almost entirely.
    const BoundingBox boxA{0, 0, 63, 63}, boxB{3, 3, 66, 66};
    for (auto _ : state)
        benchmark::DoNotOptimize(a.sprite.PreciseCollision(0, boxA, 0, 0, scale, scale, angle, &b.sprite, 0, boxB,
                                                           3, 3, 1, 1, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrecisePair)->Arg(0)->Arg(1)->Arg(2)->ArgName("unrotated0_rotated1_scaled2");

void BM_UnpackStoredMasks(benchmark::State& state)
{
    RingSprite r;
    for (auto _ : state) {
        r.sprite.FreeMasks();
        r.sprite.UnpackMasks();
        benchmark::DoNotOptimize(r.sprite.masks);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnpackStoredMasks);

}  // namespace
