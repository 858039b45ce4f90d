// The AL engine's objects and their error rules, each case on a fresh context.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "audio/al/al_mixer.h"
#include "audio/audio_support.h"

using namespace ale;

namespace {

// One scenario run by the Cases test. `run` takes no arguments and reaches the engine only through
// the current context, so a DrivenEngine has to be alive around the call.
struct Case
{
    const char* what;
    std::function<void()> run;
};

// The getter answers through a pointer, so a refused read may leave `v` alone. The start value of
// -12345 matches no expectation here, which makes such a read fail the comparison instead of
// passing as a plausible 0.
int32_t SourceInt(uint32_t s, int32_t param)
{
    int32_t v = -12345;
    alGetSourcei(s, param, &v);
    return v;
}

float SourceFloat(uint32_t s, int32_t param)
{
    float v = -12345.0f;
    alGetSourcef(s, param, &v);
    return v;
}

// Sizes given to alBufferData are bytes: 8 bytes of this array are four mono 16-bit frames or two
// stereo ones. Being static, the samples outlast each engine that plays them.
const int16_t kFourFrames[8] = {};

const Case kCases[] = {
    {"deleted source name comes back reset",
     [] {
         uint32_t a = 0, b = 0, c = 0, buf = 0;
         alGenSources(1, &a);
         alGenSources(1, &b);
         // Exact names can be expected only because the case starts on a fresh context, where
         // numbering begins at 1.
         EXPECT_EQ(a, 1u);
         EXPECT_EQ(b, 2u);
         alGenBuffers(1, &buf);
         alBufferData(buf, AL_FORMAT_MONO16, kFourFrames, 8, 48000);
         alSourcei(a, AL_BUFFER, int32_t(buf));
         alSourcef(a, AL_GAIN, 0.25f);
         alSourcePlay(a);
         // The source is deleted while playing and still holding its buffer. Name 2 stays in use,
         // so the next source getting 1 shows that the freed name is reused rather than the count
         // going on to 3.
         alDeleteSources(1, &a);
         alGenSources(1, &c);
         EXPECT_EQ(c, 1u);
         EXPECT_EQ(SourceInt(c, AL_SOURCE_STATE), AL_INITIAL);
         EXPECT_EQ(SourceInt(c, AL_BUFFER), 0);
         EXPECT_FLOAT_EQ(SourceFloat(c, AL_GAIN), 1.0f);
         // The deleted source let its buffer go.
         alDeleteBuffers(1, &buf);
         EXPECT_EQ(alIsBuffer(buf), 0);
     }},
    {"pitch floor, refused gain and the error word",
     [] {
         uint32_t s = 0;
         alGenSources(1, &s);
         alSourcef(s, AL_PITCH, 0.0f);
         EXPECT_FLOAT_EQ(SourceFloat(s, AL_PITCH), 0.001f);
         alSourcef(s, AL_GAIN, 0.5f);
         alSourcef(s, AL_GAIN, -1.0f);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         // Reading the error word also clears it, so a second read finds nothing. Each refused
         // call below is therefore followed by its own read.
         EXPECT_EQ(alGetError(), AL_NO_ERROR);
         alSourcef(s, AL_MAX_GAIN, 2.0f);
         alSourcef(s, AL_CONE_INNER_ANGLE, 361.0f);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alSourcef(s, 0x9999, 1.0f);
         EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
         // Not mixed yet: AL_GAIN reads the gain of the latest mix.
         EXPECT_FLOAT_EQ(SourceFloat(s, AL_GAIN), 1.0f);
     }},
    {"gain reads back once mixed",
     [] {
         // The buffer refers to this memory, so the vector has to live for as long as the source
         // plays. It holds 4000 frames, more than the 800 mixed below, so the source cannot run
         // out during the block.
         std::vector<int16_t> samples(4000, 1000);
         uint32_t buf = 0, s = 0;
         alGenBuffers(1, &buf);
         alBufferData(buf, AL_FORMAT_MONO16, samples.data(), 8000, 48000);
         alGenSources(1, &s);
         alSourcei(s, AL_BUFFER, int32_t(buf));
         alSourcef(s, AL_GAIN, 0.5f);
         alSourcePlay(s);
         ALCdevice_struct* d = alcGetContextsDevice(alcGetCurrentContext());
         std::vector<int16_t> out(1600);
         // Mixing alone computes the source's gain; moving its position is the separate
         // ALu_AdvanceSources, not called here. The source is thus still playing when the buffer
         // change below is tried.
         ALu_MixData(d, out.data(), 800);
         EXPECT_FLOAT_EQ(SourceFloat(s, AL_GAIN), 0.5f);
         alSourcei(s, AL_BUFFER, int32_t(buf));
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE); // playing: the buffer stays
         // The local samples are freed when the case returns, before the engine is torn down, so
         // the source is stopped and detached first.
         alSourceStop(s);
         alSourcei(s, AL_BUFFER, 0);
     }},
    {"buffer data sizes and formats",
     [] {
         uint32_t b = 0;
         alGenBuffers(1, &b);
         // A stereo 16-bit frame takes 4 bytes, so 6 bytes would be one and a half frames. The
         // calls that follow each break a different single rule: the format, the rate, then the
         // data pointer.
         alBufferData(b, AL_FORMAT_STEREO16, kFourFrames, 6, 48000);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alBufferData(b, AL_FORMAT_QUAD8, kFourFrames, 8, 48000);
         EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
         alBufferData(b, AL_FORMAT_STEREO16, kFourFrames, 8, 0);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alBufferData(b, AL_FORMAT_STEREO16, nullptr, 8, 48000);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         // The same buffer name is still usable after four refusals, and the properties read below
         // come from this one accepted call.
         alBufferData(b, AL_FORMAT_STEREO16, kFourFrames, 8, 22050);
         EXPECT_EQ(alGetError(), AL_NO_ERROR);
         int32_t v = 0;
         alGetBufferi(b, AL_SIZE, &v);
         EXPECT_EQ(v, 8);
         alGetBufferi(b, AL_BITS, &v);
         EXPECT_EQ(v, 16);
         alGetBufferi(b, AL_CHANNELS, &v);
         EXPECT_EQ(v, 2);
         alGetBufferi(b, AL_FREQUENCY, &v);
         EXPECT_EQ(v, 22050);
         alGetBufferi(b, AL_FREQUENCY, nullptr);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alGetBufferi(999, AL_SIZE, &v);
         EXPECT_EQ(alGetError(), AL_INVALID_NAME);
         EXPECT_EQ(alIsBuffer(0), 0);
     }},
    {"unqueue more than processed changes nothing",
     [] {
         uint32_t s = 0, b[2] = {};
         alGenSources(1, &s);
         alGenBuffers(2, b);
         alBufferData(b[0], AL_FORMAT_MONO16, kFourFrames, 8, 48000);
         alBufferData(b[1], AL_FORMAT_MONO16, kFourFrames, 8, 48000);
         alSourceQueueBuffers(s, 2, b);
         EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 2);
         EXPECT_EQ(SourceInt(s, AL_BUFFER), 1);
         alSourcePlay(s);
         ALCdevice_struct* d = alcGetContextsDevice(alcGetCurrentContext());
         // Four frames are exactly the 8 bytes of the first mono buffer, so the position lands on
         // the start of the second. One buffer counts as processed while both stay queued.
         ALu_AdvanceSources(d, 4); // the first buffer is played through
         EXPECT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 1);
         uint32_t out[2] = {};
         // Two are asked for with one processed. The call is refused as a whole instead of handing
         // back the one that is ready, so the queue still counts two.
         alSourceUnqueueBuffers(s, 2, out);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 2);
         alSourceUnqueueBuffers(s, 1, out);
         EXPECT_EQ(out[0], b[0]);
         EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 1);
         // The unqueued buffer is free again; the queued one is held.
         alDeleteBuffers(2, b);
         // Unlike unqueueing, deletion is not all or nothing: the held b[1] raises the error, yet
         // b[0] from the same call is gone.
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         EXPECT_EQ(alIsBuffer(b[0]), 0);
         EXPECT_EQ(alIsBuffer(b[1]), 1);
     }},
    {"offsets read 0 when stopped; offsets past the end are refused",
     [] {
         uint32_t s = 0, b = 0;
         alGenSources(1, &s);
         alGenBuffers(1, &b);
         // A rate of 2 makes the arithmetic easy: four frames last 2 seconds, and frame 3 lies at
         // 1.5 seconds.
         alBufferData(b, AL_FORMAT_MONO16, kFourFrames, 8, 2);
         alSourcei(s, AL_BUFFER, int32_t(b));
         alSourcef(s, AL_SAMPLE_OFFSET, 3.0f);
         EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 0); // initial: not playing
         // The offset set before playback was kept although it read 0; pausing makes it visible.
         // The integer getter drops the fraction, so 1.5 seconds reads as 1.
         alSourcePause(s);
         EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 3);
         EXPECT_FLOAT_EQ(SourceFloat(s, AL_SEC_OFFSET), 1.5f);
         EXPECT_EQ(SourceInt(s, AL_SEC_OFFSET), 1);
         // Valid frames are 0 to 3, so an offset equal to the length is already past the end. The
         // 2.0 seconds below come to the same frame 4 (2.0 * 2), and neither refusal moves the
         // stored offset from 3.
         alSourcef(s, AL_SAMPLE_OFFSET, 4.0f);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alSourcef(s, AL_SEC_OFFSET, 2.0f);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 3);
         alSourceStop(s);
         EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 0);
         alSourcei(s, AL_BUFFER, 0);
     }},
    {"a held buffer is neither deleted nor refilled",
     [] {
         uint32_t s = 0, b = 0;
         alGenSources(1, &s);
         alGenBuffers(1, &b);
         alBufferData(b, AL_FORMAT_MONO16, kFourFrames, 8, 48000);
         alSourcei(s, AL_BUFFER, int32_t(b));
         alDeleteBuffers(1, &b);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         EXPECT_EQ(alIsBuffer(b), 1);
         alBufferData(b, AL_FORMAT_MONO16, kFourFrames, 4, 48000);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         uint32_t other = 0;
         alGenSources(1, &other);
         // A buffer attached to one source through AL_BUFFER cannot join another source's queue,
         // and the refusal leaves that queue empty.
         alSourceQueueBuffers(other, 1, &b);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         EXPECT_EQ(SourceInt(other, AL_BUFFERS_QUEUED), 0);
         // Detaching drops the last hold on the buffer, after which the same delete call succeeds.
         alSourcei(s, AL_BUFFER, 0);
         alDeleteBuffers(1, &b);
         EXPECT_EQ(alIsBuffer(b), 0);
     }},
    {"getter errors and listener refusals",
     [] {
         uint32_t s = 0;
         alGenSources(1, &s);
         alGetSourcei(s, AL_SOURCE_STATE, nullptr);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         int32_t v = 0;
         alGetSourcei(77, AL_SOURCE_STATE, &v);
         EXPECT_EQ(alGetError(), AL_INVALID_NAME);
         // AL_PITCH is readable through the float getter only; the integer one treats it as an
         // unknown parameter, not as a bad value.
         alGetSourcei(s, AL_PITCH, &v);
         EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
         EXPECT_EQ(SourceInt(s, AL_SOURCE_TYPE), AL_UNDETERMINED);
         // The distance model belongs to the context but can be read through a source; this is its
         // value before any alDistanceModel call.
         EXPECT_EQ(SourceInt(s, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
         alSourcei(s, AL_LOOPING, 2);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alListenerf(AL_GAIN, -0.5f);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alListenerf(AL_PITCH, 1.0f);
         EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
         alDistanceModel(0xD007);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alDistanceModel(AL_LINEAR_DISTANCE);
         EXPECT_EQ(alGetError(), AL_NO_ERROR);
     }},
    {"device strings",
     [] {
         ALCdevice_struct* d = alcGetContextsDevice(alcGetCurrentContext());
         EXPECT_STREQ(alcGetString(d, ALC_DEVICE_SPECIFIER), "QNOpenAL Device");
         EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
         // Starting at -1 tells a written 0 from a call that wrote nothing.
         int32_t v = -1;
         alcGetIntegerv(d, ALC_CAPTURE_SAMPLES, 1, &v);
         EXPECT_EQ(v, 0);
     }},
};

} // namespace

TEST(AlObjects, Cases)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Built inside the loop, so each case gets its own context and the previous one is
        // destroyed before the next begins. Names, errors and listener settings therefore don't
        // carry over.
        DrivenEngine engine;
        c.run();
    }
}

// With no current context the calls do nothing: the generated name stays 0 and no error is
// recorded. The output starts as 7s so that even writing silence would show.
TEST(AlObjects, NoContextIsHarmless)
{
    alcMakeContextCurrent(nullptr);
    uint32_t s = 0;
    alGenSources(1, &s);
    EXPECT_EQ(s, 0u);
    alSourcePlay(1);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    std::vector<int16_t> out(4, 7);
    ale::ALCdevice_null device;
    ALu_MixData(&device, out.data(), 2);
    EXPECT_EQ(out[0], 7); // untouched without a context
}
