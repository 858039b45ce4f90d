// What the engine's voices sound like on a driven null device: levels, emitter panning,
// pitch, fades and listener masks.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio_support.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"

using namespace ale;

namespace {

// Counts the steps from negative to non-negative on one channel of interleaved stereo, one per
// period of a sine: 4800 frames of 1 kHz at 48 kHz give 100. A crossing on the very first frame
// has no predecessor and is missed, so callers allow a difference of 1.
int RisingCrossings(const std::vector<int16_t>& out, int channel)
{
    int n = 0;
    for (size_t k = 1; k < out.size() / 2; ++k)
        if (out[(k - 1) * 2 + channel] < 0 && out[k * 2 + channel] >= 0)
            ++n;
    return n;
}

} // namespace

TEST(EngineOutput, SineAtHalfLevelReachesBothChannelsAtAmbientGain)
{
    EngineFixture f;
    std::vector<int16_t> tone = SineMono16(4800, 1000, 0.5, 48000);
    int32_t id = f.AddSound(tone);
    Audio_PlaySimpleSound(id, 1, 1);
    auto out = f.TickAndMix(1600);
    for (int k = 0; k < 1600; ++k) {
        // Frame k of the mix has to be sample k of the tone, so this also checks that the voice
        // starts on the first frame of the block.
        double expected = tone[k % 4800] * 0.70710678;
        ASSERT_NEAR(out[k * 2], expected, 1.0) << k;
        ASSERT_NEAR(out[k * 2 + 1], expected, 1.0) << k;
    }
}

TEST(EngineOutput, EmitterPositionsPan)
{
    const double h = 0.70710678;
    // Positive x is to the left here, as the listener faces along positive z. No falloff model is
    // set, so a distance of 200 costs no level and a hard pan keeps the full 16384.
    struct Row
    {
        const char* what;
        float x, z;
        double left, right;
    } rows[] = {{"left", 200, 0, 1, 0}, {"right", -200, 0, 0, 1}, {"ahead", 0, 200, h, h}}; // beyond the reference distance
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new engine for each row, so that the looping voice of the row before is not mixed in.
        EngineFixture f;
        int32_t id = f.AddSound(std::vector<int16_t>(4800, 16384));
        int32_t e = Audio_EmitterCreate();
        Audio_EmitterSetPosition(e, row.x, 0, row.z);
        ASSERT_GT(Audio_PlaySound(e, id, 1, 1), 0);
        auto out = f.TickAndMix(800);
        // Index 1000 is the left sample of frame 500, and 1001 is the right sample of the same
        // frame.
        EXPECT_NEAR(out[1000], 16384 * row.left, 2.0);
        EXPECT_NEAR(out[1001], 16384 * row.right, 2.0);
    }
}

TEST(EngineOutput, PitchTwoHalvesThePeriod)
{
    EngineFixture f;
    int32_t id = f.AddSound(SineMono16(4800, 1000, 0.5, 48000));
    int32_t v = Audio_PlaySimpleSound(id, 1, 1);
    int normal = RisingCrossings(f.TickAndMix(4800), 0);
    Audio_SoundPitch(v, 2.0f);
    f.TickAndMix(800); // the block where the new step takes over
    int doubled = RisingCrossings(f.TickAndMix(4800), 0);
    EXPECT_NEAR(normal, 100, 1);
    EXPECT_NEAR(doubled, 200, 1);
}

TEST(EngineOutput, FadeOverSixtyTwoTicksWithoutJumps)
{
    EngineFixture f;
    g_AudioFrameRate = [] { return 60; };
    int32_t id = f.AddSound(std::vector<int16_t>(48000, 16384));
    int32_t v = Audio_PlaySimpleSound(id, 1, 1);
    f.TickAndMix(800);
    // At 60 fps a 1000 ms fade takes 62 ticks. The rows further down agree with whole-number
    // division: a tick counts as 1000 / 60 = 16 ms, and 1000 / 16 = 62. A fade shorter than a tick
    // still takes one.
    Audio_SoundGain(v, 0.0f, 1000);
    // The change in output level per tick, about 187. Neighbouring frames may not differ by more
    // than this.
    double step = 16384 * 0.70710678 / 62;
    int ticks = 0;
    // Index 1598 is the left sample of the last of the 800 frames, against which the first frame
    // of the next block is compared.
    int16_t last = f.TickAndMix(800)[1598];
    ++ticks;
    while (last > 0 && ticks < 100) {
        auto out = f.TickAndMix(800);
        for (int k = 0; k < 800; ++k) {
            ASSERT_LE(std::abs(out[k * 2] - last), step + 1.0) << ticks << ":" << k;
            last = out[k * 2];
        }
        ++ticks;
    }
    // The tick that applies the last step is the 62nd; its block ramps down to silence.
    EXPECT_EQ(ticks, 62);
    struct Row
    {
        int32_t fps, ms, ticks;
    } rows[] = {{60, 1000, 62}, {30, 1000, 30}, {60, 10, 1}, {0, 500, 1}, {1000, 1000, 1000}};
    // Static, so that the lambda can read it without a capture and still convert to a plain
    // function pointer.
    static int32_t rate = 0;
    g_AudioFrameRate = [] { return rate; };
    for (const Row& row : rows) {
        rate = row.fps;
        EXPECT_EQ(Audio_FadeTicks(row.ms), row.ticks) << row.fps << " fps " << row.ms << " ms";
    }
    // The hook is a global and would otherwise stay in force for later tests.
    g_AudioFrameRate = nullptr;
}

TEST(EngineOutput, MaskTwoVoiceIsSilentOnAMaskOneDevice)
{
    EngineFixture f;
    int32_t id = f.AddSound(std::vector<int16_t>(4800, 16384));
    int32_t v = Audio_PlaySimpleSound(id, 1, 1);
    Audio_SoundSetListenerMask(v, 2);
    EXPECT_EQ(Audio_SoundGetListenerMask(v), 2);
    auto out = f.TickAndMix(800);
    EXPECT_EQ(out[100], 0);
    // The voice was muted and not stopped: once the device's mask shares a bit with the voice's,
    // the same voice is heard.
    f.al.device.listenerMask = 2;
    out = f.TickAndMix(800);
    EXPECT_NE(out[100], 0);
}
