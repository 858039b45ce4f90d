// The mixer on a test-driven device: start offsets, conversion, panning, ramps, buffer ends,
// resampling, distance models, the cone and the speaker layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/al/al_mixer.h"
#include "audio/audio_support.h"

using namespace ale;

namespace {

// Plays buffers of known samples through the mixer and compares the 16-bit stereo output, where
// out[k * 2] is the left and out[k * 2 + 1] the right sample of frame k. Most tests build a
// DrivenEngine first, since the AL calls and this lookup work on the current context, then start a
// source and call Mix for a block of frames. The lookup turns a source's name into its record, so
// that tests can set fields such as flat and read the offset directly. The distance and cone tests
// skip mixing and ask ALu_CalcSourceParams for the gains.
ALsource* Source(uint32_t name) { return ALc_FindSource(alcGetCurrentContext(), name); }

// A float buffer of constant `value` frames, one or two channels.
std::vector<float> Constant(int32_t frames, float value, int32_t channels = 1)
{
    return std::vector<float>(size_t(frames) * channels, value);
}

// Makes one buffer and one source, starts it and returns the source's name. Whatever must be in
// place when play begins, such as the clock or the listener mask, has to be set before this call;
// gain, position and flat can still be changed before the first Mix.
uint32_t PlayFloat(const std::vector<float>& samples, int32_t channels, int32_t rate, bool looping = false)
{
    uint32_t buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, samples.data(),
                 int32_t(samples.size() * 4), rate);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, int32_t(buffer));
    alSourcei(source, AL_LOOPING, looping);
    alSourcePlay(source);
    return source;
}

} // namespace

TEST(AlMix, StartOffsetFollowsPlayTime)
{
    // Times are in microseconds: 5000 at 48000 Hz is 240 frames of silence, and 10 is 0.48 of a
    // frame, so none. A block of 800 frames lasts 16666.7, so 16667 and 100000 lie past its end;
    // those, like a play time before the last mix, start at once.
    struct Row
    {
        int64_t playDelta;
        int32_t silentFrames;
    } rows[] = {{5000, 240}, {10, 0}, {-5000, 0}, {16667, 0}, {100000, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.playDelta);
        DrivenEngine e;
        auto samples = Constant(48000, 0.5f);
        ALu_LastMixTime.store(1000000);
        g_AudioTickTime.store(1000000 + row.playDelta);
        uint32_t s = PlayFloat(samples, 1, 48000);
        // A flat source goes to both sides at full gain, so 0.5 comes out as 0.5 x 32768 = 16384.
        // Panned to the middle it would be about 11585.
        Source(s)->flat = 1;
        auto out = e.Mix(800, false);
        for (int32_t k = 0; k < 800; ++k)
            ASSERT_EQ(out[k * 2], k < row.silentFrames ? 0 : 16384) << k;
        // Mix was told not to advance, so the sources are moved here by hand. The silent frames
        // use up no samples: with 240 of them the offset ends at 560.
        ALu_AdvanceSources(&e.device, 800);
        EXPECT_EQ(Source(s)->offset, uint32_t(800 - row.silentFrames));
    }
}

TEST(AlMix, StartOffsetOfFarPlayTimesAtHighRates)
{
    // The play time's distance times the rate would not fit 64 bits.
    for (int64_t playTime : {int64_t(0), int64_t(9000000000)}) {
        DrivenEngine e;
        auto samples = Constant(4800, 0.5f);
        ALu_LastMixTime.store(7000000000);
        g_AudioTickTime.store(playTime);
        uint32_t s = PlayFloat(samples, 1, 2000000000);
        Source(s)->flat = 1;
        auto out = e.Mix(800, false);
        EXPECT_EQ(out[0], 16384) << playTime;
    }
}

TEST(AlMix, ConversionClipsAndTruncates)
{
    DrivenEngine e;
    std::vector<float> samples = {1.5f, -1.5f, 0.99999f, -0.5f};
    uint32_t s = PlayFloat(samples, 2, 48000);
    Source(s)->flat = 1;
    // Two stereo frames. 1.5 and -1.5 are held to the 16-bit limits, and 0.99999 x 32768 =
    // 32767.67 comes out as 32767.
    auto out = e.Mix(2);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -16384);
}

TEST(AlMix, PanningByPosition)
{
    // The square root of one half: in the middle both sides get this gain, and the squares of the
    // two gains add up to 1.
    const float h = 0.70710678f;
    struct Row
    {
        const char* what;
        float x, y, z;
        float left, right;
    } rows[] = {
        {"ahead", 0, 0, -1, h, h},
        {"at the listener", 0, 0, 0, h, h},
        {"right", 1, 0, 0, 0, 1},
        {"left", -1, 0, 0, 1, 0},
        {"behind", 0, 0, 1, h, h},
        {"above counts as ambient", 0, 5, 0, h, h},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DrivenEngine e;
        auto samples = Constant(1000, 0.5f);
        uint32_t s = PlayFloat(samples, 1, 48000);
        // Without a distance model the position changes only the panning, so the rows need no
        // allowance for attenuation.
        alSourcei(s, AL_DISTANCE_MODEL, AL_NONE);
        alSource3f(s, AL_POSITION, row.x, row.y, row.z);
        auto out = e.Mix(100);
        EXPECT_NEAR(out[0], 0.5 * row.left * 32768, 1.0);
        EXPECT_NEAR(out[1], 0.5 * row.right * 32768, 1.0);
    }
}

TEST(AlMix, GainChangeRampsOverTheNextBlock)
{
    DrivenEngine e;
    auto samples = Constant(48000, 0.5f);
    uint32_t s = PlayFloat(samples, 1, 48000);
    Source(s)->flat = 1;
    auto first = e.Mix(800);
    EXPECT_EQ(first[0], 16384);
    EXPECT_EQ(first[1598], 16384); // no ramp in the first block
    alSourcef(s, AL_GAIN, 0.0f);
    auto second = e.Mix(800);
    // The gain falls in a straight line from the old value to the new one across the 800 frames:
    // frame 400 is at half, 8192. The third block then begins at the target.
    for (int32_t k = 0; k < 800; k += 100)
        EXPECT_NEAR(second[k * 2], 16384.0 * (1.0 - k / 800.0), 1.0) << k;
    auto third = e.Mix(800);
    EXPECT_EQ(third[0], 0);
}

TEST(AlMix, BufferEndsAndLoops)
{
    for (bool looping : {false, true}) {
        SCOPED_TRACE(looping);
        DrivenEngine e;
        // Sample i is (i + 1) / 1024 and comes out as (i + 1) x 32, so each output value tells
        // which frame was read. When looping, output frame 601 is the third pass's frame 1, hence
        // 2 x 32.
        std::vector<float> samples(300);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(i + 1) / 1024.0f;
        uint32_t s = PlayFloat(samples, 1, 48000, looping);
        Source(s)->flat = 1;
        auto out = e.Mix(800);
        EXPECT_EQ(out[299 * 2], 300 * 32);
        EXPECT_EQ(out[300 * 2], looping ? 32 : 0);
        EXPECT_EQ(out[601 * 2], looping ? 2 * 32 : 0);
        int32_t state = 0;
        alGetSourcei(s, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, looping ? AL_PLAYING : AL_STOPPED);
        EXPECT_EQ(Source(s)->offset, looping ? 800u % 300u : 0u);
    }
}

TEST(AlMix, ResamplingInterpolatesEveryFormat)
{
    DrivenEngine e;
    // 8-bit mono at half the device rate: frame 1 of the output is halfway between 128 and 192.
    std::vector<uint8_t> bytes = {128, 192, 192, 192};
    uint32_t b = 0, s = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO8, bytes.data(), 4, 24000);
    alGenSources(1, &s);
    alSourcei(s, AL_BUFFER, int32_t(b));
    alSourcei(s, AL_SOURCE_FLAT, 1);
    alSourcePlay(s);
    auto out = e.Mix(3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 8192); // (192 - 128) / 128 = 0.5, weighted by half: 0.25
    EXPECT_EQ(out[4], 16384);
    // A step of 16384 is one source frame per output frame: 24000 x 2 / 48000 = 1. A pitch of
    // 0.001 gives 16.384, cut to 16.
    EXPECT_EQ(ALu_Step(24000, 2.0f, 48000), 16384);
    EXPECT_EQ(ALu_Step(48000, 0.001f, 48000), 16);
    EXPECT_EQ(ALu_Step(1, 0.001f, 48000), 1);                  // never 0: the position always moves
    EXPECT_EQ(ALu_Step(2000000000, 1000.0f, 48000), 255 * 16384); // capped
}

TEST(AlMix, FlatSourceFetchesAtPitchOneButAdvancesAtItsPitch)
{
    DrivenEngine e;
    std::vector<float> samples(4000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i) / 8192.0f;
    uint32_t s = PlayFloat(samples, 1, 48000);
    alSourcef(s, AL_PITCH, 2.0f);
    alSource3f(s, AL_POSITION, 100, 0, 0);
    alSourcei(s, AL_DISTANCE_MODEL, AL_NONE);
    alSourcei(s, AL_SOURCE_FLAT, 1);
    auto out = e.Mix(100);
    // Sample i comes out as 4 x i, so 40 at frame 10 means frame 10 was read; fetching at pitch 2
    // would give 80. Equal sides show that the position far to the right is ignored. The offset
    // still moves by 100 x 2 frames.
    EXPECT_EQ(out[10 * 2], 10 * 4);
    EXPECT_EQ(out[10 * 2 + 1], 10 * 4);
    EXPECT_EQ(Source(s)->offset, 200u);
}

TEST(AlMix, DistanceModels)
{
    const float big = 3.4028235e38f;
    struct Row
    {
        // r, m and f are the reference distance, the maximum distance and the rolloff. Linear with
        // 1, 11, 1 at distance 6 gives 1 - 5 / 10 = 0.5. Clamped inverse with 1, 10, 1 at distance
        // 20 uses 10 instead: 1 / (1 + 9) = 0.1.
        int32_t model;
        float r, m, f, distance, expected;
    } rows[] = {
        {AL_NONE, 1, big, 1, 5, 1.0f},
        {AL_INVERSE_DISTANCE, 1, big, 1, 2, 0.5f},
        {AL_INVERSE_DISTANCE, 1, big, 1, 0, 1.0f}, // R + F(D - R) = 0
        {AL_INVERSE_DISTANCE, 2, big, 1, 1, 1.0f}, // inside R: 2 / 1 is capped at max gain 1
        {AL_INVERSE_DISTANCE_CLAMPED, 1, 10, 1, 20, 0.1f},
        {AL_INVERSE_DISTANCE_CLAMPED, 1, 10, 1, 0, 1.0f},
        {AL_INVERSE_DISTANCE_CLAMPED, 5, 2, 1, 20, 1.0f}, // R > M
        {AL_LINEAR_DISTANCE, 1, 11, 1, 6, 0.5f},
        {AL_LINEAR_DISTANCE, 1, 11, 1, 20, 0.0f},
        {AL_LINEAR_DISTANCE, 3, 3, 1, 20, 1.0f},          // M = R
        {AL_LINEAR_DISTANCE, 1, 11, 2, 11, 0.0f},         // -1, raised to the min gain
        {AL_LINEAR_DISTANCE_CLAMPED, 1, 11, 1, 0, 1.0f},
        {AL_LINEAR_DISTANCE_CLAMPED, 1, 11, 1, 6, 0.5f},
        {AL_LINEAR_DISTANCE_CLAMPED, 2, 1, 1, 6, 1.0f},   // R > M
        {AL_EXPONENT_DISTANCE, 1, big, 1, 4, 0.25f},
        {AL_EXPONENT_DISTANCE, 1, big, 1, 0, 1.0f},
        {AL_EXPONENT_DISTANCE_CLAMPED, 1, 2, 1, 4, 0.5f},
        {AL_EXPONENT_DISTANCE_CLAMPED, 3, 2, 1, 4, 1.0f}, // R > M
    };
    DrivenEngine e;
    uint32_t s = 0;
    alGenSources(1, &s);
    ALsource* src = Source(s);
    // One source serves all rows, so a row has to set every field that an earlier row changed.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.model << std::dec << " R " << row.r << " M " << row.m
                                        << " D " << row.distance);
        src->distanceModel = row.model;
        src->referenceDistance = row.r;
        src->maxDistance = row.m;
        src->rolloff = row.f;
        // Relative makes the position's length the distance itself, and flat keeps panning out of
        // the gain, so gains[0] is the attenuation alone.
        src->relative = 1;
        src->flat = 1;
        src->position[2] = -row.distance;
        ALmixParams p;
        ALu_CalcSourceParams(src, e.context, &e.device, 1.0f, &p);
        EXPECT_NEAR(p.gains[0], row.expected, 1e-6);
    }
}

TEST(AlMix, ConeAndGainLimits)
{
    // The source sits at z -1, so direction +z points at the listener. The cone angles are
    // compared with the angle off that axis without halving: direction (1, -1) is 135 degrees off,
    // midway between 90 and 180, giving 1 - 0.75 / 2 = 0.625.
    struct Row
    {
        float dirX, dirZ, inner, outer, outerGain, gain, minGain, expected;
    } rows[] = {
        {0, 1, 90, 180, 0.25f, 1, 0, 1.0f},                 // facing the listener
        {0, -1, 90, 180, 0.25f, 1, 0, 0.25f},               // facing away, at the outer angle
        {1, -1, 90, 180, 0.25f, 1, 0, 0.625f},               // halfway between the angles
        {0, -1, 90, 120, 0.25f, 1, 0, 0.25f},               // beyond the outer angle
        {0, 0, 90, 120, 0.25f, 1, 0, 1.0f},                 // no direction
        {0, 1, 360, 360, 0, 2, 0, 1.0f},                    // gain 2 is capped at max gain 1
        {0, 1, 360, 360, 0, 0.1f, 0.3f, 0.3f},              // raised to min gain
    };
    DrivenEngine e;
    uint32_t s = 0;
    alGenSources(1, &s);
    ALsource* src = Source(s);
    for (const Row& row : rows) {
        src->relative = 1;
        src->flat = 1;
        src->position[2] = -1;
        src->direction[0] = row.dirX;
        src->direction[2] = row.dirZ;
        src->coneInner = row.inner;
        src->coneOuter = row.outer;
        src->coneOuterGain = row.outerGain;
        src->minGain = row.minGain;
        ALmixParams p;
        ALu_CalcSourceParams(src, e.context, &e.device, row.gain, &p);
        EXPECT_NEAR(p.gains[1], row.expected, 1e-5) << row.dirX << "," << row.dirZ << " outer " << row.outer;
    }
}

TEST(AlMix, SpeakerLayoutText)
{
    ALCdevice_null device;
    ALu_InitPanning(&device);
    EXPECT_NEAR(device.panning[0][0], 0.70710678f, 1e-6);
    // 128 table steps make a quarter turn clockwise: entry 0 is ahead, 128 right and 384 left.
    EXPECT_NEAR(device.panning[128][1], 1.0f, 1e-6);
    EXPECT_NEAR(device.panning[384][0], 1.0f, 1e-6);
    testing::internal::CaptureStdout();
    // A bad entry is reported and skipped, and parsing goes on: fr=200 is refused, then
    // front-right, the long name of the same speaker, sets 20. Spaces around names and numbers do
    // not matter.
    ALu_ParseSpeakerLayout(&device, "fl=-30, xx =10,fr=200, sl=40, front-right = 20");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Unknown speaker for layout: \"xx\"\nInvalid angle for speaker \"fr\": 200\n");
    EXPECT_NEAR(device.speakerAngle[0], -30 * 3.1415927f / 180, 1e-6);
    EXPECT_NEAR(device.speakerAngle[1], 20 * 3.1415927f / 180, 1e-6);
    ALu_ParseSpeakerLayout(&device, "fl=90,fr=-90");
    EXPECT_EQ(device.speakerOrder[0], 1); // sorted by angle: right first
    EXPECT_EQ(device.speakerOrder[1], 0);
}

TEST(AlMix, BadInputNeverReadsOutside)
{
    DrivenEngine e;
    // A queue whose middle buffer has no frames, then a buffer with them.
    std::vector<float> a = Constant(10, 0.25f), c = Constant(10, 0.5f);
    uint32_t b[3] = {};
    alGenBuffers(3, b);
    alBufferData(b[0], AL_FORMAT_MONO_FLOAT32, a.data(), 40, 48000);
    alBufferData(b[2], AL_FORMAT_MONO_FLOAT32, c.data(), 40, 48000);
    uint32_t s = 0;
    alGenSources(1, &s);
    // b[1] is queued without ever getting data. The mixer has to step over it inside the block, so
    // frame 10 is already the third buffer's first, and the empty buffer still counts as
    // processed.
    alSourceQueueBuffers(s, 3, b);
    alSourcei(s, AL_SOURCE_FLAT, 1);
    alSourcePlay(s);
    auto out = e.Mix(30);
    EXPECT_EQ(out[9 * 2], 8192);
    EXPECT_EQ(out[10 * 2], 16384);
    EXPECT_EQ(out[20 * 2], 0);
    int32_t state = 0, processed = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(state, AL_STOPPED);
    EXPECT_EQ(processed, 3);

    // A looping source on a buffer that never got data ends instead of spinning.
    uint32_t empty = 0, t = 0;
    alGenBuffers(1, &empty);
    alGenSources(1, &t);
    alSourcei(t, AL_BUFFER, int32_t(empty));
    alSourcei(t, AL_LOOPING, 1);
    alSourcePlay(t);
    e.Mix(100);
    alGetSourcei(t, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
}

TEST(AlMix, FormatWithoutFetcherStillAdvances)
{
    DrivenEngine e;
    std::vector<double> samples(100, 0.5);
    uint32_t b = 0, s = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO_DOUBLE_EXT, samples.data(), 800, 48000);
    alGenSources(1, &s);
    alSourcei(s, AL_BUFFER, int32_t(b));
    alSourcePlay(s);
    testing::internal::CaptureStdout();
    // The 100 frames run out within the 150 mixed, so the source stops although none of it could
    // be heard. The exact text also shows that the message is printed once, not per frame.
    auto out = e.Mix(150);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no mixing function for 1 source channels 8 source bytes\n");
    EXPECT_EQ(out[0], 0);
    int32_t state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
}

TEST(AlMix, ListenerMaskSelectsSources)
{
    DrivenEngine e;
    auto samples = Constant(1000, 0.5f);
    alSetPlayListenerMask(2);
    uint32_t s = PlayFloat(samples, 1, 48000);
    Source(s)->flat = 1;
    auto out = e.Mix(100);
    EXPECT_EQ(out[0], 0); // a mask-2 source on a mask-1 device
    EXPECT_EQ(Source(s)->offset, 100u); // yet it advances
    // The masks are compared bit by bit: 2 & 1 is 0, so the source was silent, while 2 & 3 is not.
    // It is heard from its first frame at full gain, with no ramp up from the silent block.
    e.device.listenerMask = 3;
    out = e.Mix(100);
    EXPECT_EQ(out[0], 16384);
}
