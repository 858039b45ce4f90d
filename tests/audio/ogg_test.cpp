// Ogg Vorbis: whole-sound decoding, stream info, and streamed voices on the four threads,
// mixed block by block on a driven engine.
#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/audio_support.h"
#include "audio/engine/sound.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_decode.h"
#include "audio/ogg/ogg_player.h"
#include "core/memory/memory.h"
#include "wait_until.h"

using namespace ale;

namespace {

// Reads in binary mode. A file that cannot be opened gives an empty string and no error.
std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(TEST_GAMES_DIR) + "/sounds/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sound points into the caller's string and does not own it, so the string must outlive every
// use of the sound, including reads by a decoding thread. The length of -1 stands for not yet
// known until the stream's header has been read.
CSound* CompressedSound(const std::string& bytes)
{
    auto* s = new CSound;
    s->compressed = 1;
    s->compressedData = reinterpret_cast<const uint8_t*>(bytes.data());
    s->compressedLength = int32_t(bytes.size());
    s->length = -1.0f;
    return s;
}

// Counts the buffers the source has finished playing that are still in its queue, waiting to be
// taken back.
int32_t Processed(uint32_t source)
{
    int32_t n = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &n);
    return n;
}

} // namespace

TEST(OggDecode, WholeSounds)
{
    DrivenEngine e;
    struct Row
    {
        const char* file;
        int32_t channels, frames; // 0 frames: refused
    } rows[] = {{"sine_1k_mono.ogg", 1, 48000}, {"sine_500_stereo.ogg", 2, 48000}, {"three_channels.ogg", 0, 0}};
    testing::internal::CaptureStdout();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        std::string bytes = ReadFixture(row.file);
        ASSERT_FALSE(bytes.empty());
        CSound* s = CompressedSound(bytes);
        // Decoding and reading the info are both run on the refused file too, so neither may fail
        // badly on three channels; the refusal shows as buffer 0.
        uint32_t b = DecompressOgg(s);
        Ogg_ReadInfo(s);
        if (row.frames == 0) {
            EXPECT_EQ(b, 0u);
        } else {
            ASSERT_NE(b, 0u);
            alBufferOwnData(b);
            int32_t size = 0, channels = 0, rate = 0;
            alGetBufferi(b, AL_SIZE, &size);
            alGetBufferi(b, AL_CHANNELS, &channels);
            alGetBufferi(b, AL_FREQUENCY, &rate);
            EXPECT_EQ(channels, row.channels);
            EXPECT_EQ(rate, 48000);
            // Two bytes per sample: 96000 bytes for the mono file and 192000 for the stereo one.
            EXPECT_EQ(size, row.frames * 2 * row.channels);
            EXPECT_NEAR(s->length, 1.0f, 1e-4);
            EXPECT_EQ(s->sampleRate, 48000);
            EXPECT_EQ(s->totalSamples, row.frames);
        }
        Sound_Free(s);
    }
    // Begins with the capture pattern of an Ogg page but holds no valid page, so looking at the
    // first four bytes would not be enough to refuse it.
    std::string garbage = "OggS not really";
    CSound* s = CompressedSound(garbage);
    EXPECT_EQ(DecompressOgg(s), 0u);
    Sound_Free(s);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("opening ogg stream for <undefined>"), std::string::npos) << printed;
}

TEST(OggStream, LoopingCompressedSoundHasNoSeam)
{
    EngineFixture f;
    std::string bytes = ReadFixture("sine_1k_mono.ogg");
    CSound* sound = CompressedSound(bytes);
    g_Sounds.push_back(sound);
    g_SoundNames.push_back(nullptr);
    int32_t id = int32_t(g_Sounds.size() - 1);
    int32_t voice = Audio_PlaySimpleSound(id, 1, 1);
    ASSERT_GT(voice, 0);
    uint32_t source = Voice_Source(Audio_FindVoice(voice));
    // The decoding thread fills the queue on its own time. Mixing before both blocks are queued
    // could give silence that the checks below would take for a seam.
    ASSERT_TRUE(WaitUntil([&] {
        int32_t queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        return queued == 2;
    }, kExpectWithinMs, 1));
    std::vector<int16_t> left;
    for (int block = 0; block < 90; ++block) { // 1.5 s, across the loop point
        auto out = f.al.Mix(800);
        for (int k = 0; k < 800; ++k)
            left.push_back(out[k * 2]);
        // The thread has taken back the finished block and queued it again, refilled.
        ASSERT_TRUE(WaitUntil([&] {
            int32_t queued = 0;
            alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            // Both conditions are needed: between taking a block back and queueing it again, no
            // buffer is processed but just one is queued.
            return Processed(source) == 0 && queued == 2;
        }, kExpectWithinMs, 1)) << block;
    }
    double peak = 0.5 * 0.70710678 * 32767;
    // The steepest step between two samples of a 1 kHz sine with this peak of about 11585 is about
    // 1516. The margin of 10 percent plus 200 leaves room for the lossy coding, while a bad join
    // at the loop point would exceed it.
    double maxStep = 2 * M_PI * 1000 / 48000 * peak;
    for (size_t i = 1; i < left.size(); ++i)
        ASSERT_LE(std::abs(left[i] - left[i - 1]), maxStep * 1.1 + 200) << i;
    // Each window of 480 frames holds ten whole periods, so its RMS is the peak divided by the
    // square root of 2, about 8192, at whatever phase it starts. A gap too smooth for the step
    // check would still lower it.
    for (size_t w = 0; w + 480 <= left.size(); w += 480) {
        double sum = 0;
        for (size_t i = w; i < w + 480; ++i)
            sum += double(left[i]) * left[i];
        ASSERT_NEAR(std::sqrt(sum / 480), peak / std::sqrt(2.0), peak * 0.03) << w;
    }
    // The voice loops and its thread reads from bytes, which is destroyed before the fixture, so
    // playback has to stop here.
    Audio_StopAll(true);
}

TEST(OggStream, ShortStreamFreesItsVoiceAtTheNextTick)
{
    EngineFixture f;
    std::string bytes = ReadFixture("short_mono.ogg");
    CSound* sound = CompressedSound(bytes);
    g_Sounds.push_back(sound);
    g_SoundNames.push_back(nullptr);
    int32_t voice = Audio_PlaySimpleSound(int32_t(g_Sounds.size() - 1), 1, 0);
    ASSERT_GT(voice, 0);
    CAudioVoice* v = Audio_FindVoice(voice);
    uint32_t source = Voice_Source(v);
    ASSERT_TRUE(WaitUntil([&] {
        int32_t queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        return queued == 1; // the whole stream fits one block
    }, kExpectWithinMs, 1));
    f.al.Mix(2400);
    f.al.Mix(800);
    // The thread notices the end of the stream by itself, but leaves the voice active; it is the
    // next Audio_Tick that lets the voice go.
    ASSERT_TRUE(WaitUntil([&] { return !OggPlayer_IsPlaying(v->source); }, kExpectWithinMs, 1));
    EXPECT_TRUE(v->active);
    Audio_Tick();
    EXPECT_FALSE(v->active);
}

TEST(OggStream, DestroyedStreamIsFreedOnlyOnceReleased)
{
    EngineFixture f;
    std::string bytes = ReadFixture("sine_1k_mono.ogg");
    CSound* stream = CompressedSound(bytes);
    g_Streams.push_back(stream);
    int32_t id = kStreamBase + int32_t(g_Streams.size() - 1);
    int32_t voice = Audio_PlaySimpleSound(id, 1, 1);
    ASSERT_GT(voice, 0);
    CAudioVoice* v = Audio_FindVoice(voice);
    // Destroying is a request: the tick frees the stream only when no channel plays it any more.
    stream->destroyed = 1;
    Audio_Tick();
    ASSERT_EQ(g_Streams.back(), stream); // a channel still plays it
    // Stops the player directly and not through the voice, so that the voice is still active when
    // the tick finds its channel released. That one tick then frees the stream and the voice.
    OggPlayer_Stop(v->source);
    ASSERT_TRUE(WaitUntil([&] { return !OggPlayer_IsPlaying(v->source); }, kExpectWithinMs, 1));
    Audio_Tick();
    // The slot is cleared and not removed, so the ids of other streams, which are kStreamBase plus
    // their index, stay valid. The stream pointer must not be used from here on.
    EXPECT_EQ(g_Streams.back(), nullptr);
    EXPECT_FALSE(v->active);
}

TEST(OggStream, FileStreamLengthAndPosition)
{
    EngineFixture f;
    std::string path = std::string(TEST_GAMES_DIR) + "/sounds/sine_1k_mono.ogg";
    auto* sound = new CSound;
    sound->streamsFromFile = 1;
    sound->compressed = 1;
    sound->length = -1.0f;
    sound->resolvedPath = static_cast<char*>(MEMORY_ALLOC(path.size() + 1));
    std::memcpy(sound->resolvedPath, path.c_str(), path.size() + 1);
    g_Sounds.push_back(sound);
    g_SoundNames.push_back(nullptr);
    int32_t id = int32_t(g_Sounds.size() - 1);
    // Asked for before anything has played, so the length has to be read from the file itself,
    // replacing the -1.
    EXPECT_NEAR(Audio_SoundLength(id), 1.0f, 1e-4);
    int32_t voice = Audio_PlaySimpleSound(id, 1, 0);
    ASSERT_GT(voice, 0);
    uint32_t source = Voice_Source(Audio_FindVoice(voice));
    ASSERT_TRUE(WaitUntil([&] {
        int32_t queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        return queued == 2;
    }, kExpectWithinMs, 1));
    for (int i = 0; i < 3; ++i)
        f.al.Mix(800);
    // Three blocks of 800 frames are 2400 frames, or 0.05 s. The position follows what has been
    // mixed and not the two blocks decoded ahead.
    EXPECT_NEAR(Audio_GetTrackPos(voice), 2400 / 48000.0, 1e-4);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    EXPECT_EQ(Audio_GetType(id), 1);
}

// The halves of a stream's thread refused for want of memory: the stream is not played and
// nothing is thrown out of the play; once memory can be had again the thread starts.
TEST(OggStream, RefusedHalvesLeaveTheStreamUnplayedAndTheNextPlayStartsIt)
{
    EngineFixture f;
    std::string bytes = ReadFixture("sine_1k_mono.ogg");
    CSound* stream = CompressedSound(bytes);
    g_Streams.push_back(stream);
    const int32_t id = kStreamBase + int32_t(g_Streams.size() - 1);
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    // Room for the thread's channel list and a few of its channels' halves (32 KiB each).
    MemoryManager::RefuseAfter(200000);
    int32_t refused = -1;
    EXPECT_NO_THROW(refused = Audio_PlaySimpleSound(id, 1, 1));
    // Ends the refusals before the checks, so that nothing after this point runs short of memory.
    MemoryManager::RefuseAfter(0);
    // Either outcome is accepted: no voice at all, or a voice id that is not playing.
    if (refused > 0) {
        EXPECT_FALSE(Audio_IsPlaying(refused));
    }
    const int32_t voice = Audio_PlaySimpleSound(id, 1, 1);
    ASSERT_GT(voice, 0);
    const uint32_t source = Voice_Source(Audio_FindVoice(voice));
    // Two queued blocks show that the thread is really decoding, which a valid voice id alone
    // would not prove.
    EXPECT_TRUE(WaitUntil([&] {
        int32_t queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        return queued == 2;
    }, kExpectWithinMs, 1));
    Audio_StopAll(true);
}
