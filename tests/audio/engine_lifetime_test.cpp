// The engine started as a game starts it (alutInit, then Audio_Init) on the system library's
// silent driver, with its threads running: shut-down, channel counts and destroyed streams
// while sounds and streams play. The sanitizer build checks that nothing is used after free.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/al/alut.h"
#include "audio/audio_support.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "platform/system/command_line.h"
#include "world/gamefile/options.h"
#include "wait_until.h"

using namespace ale;

namespace {

// Brings the whole engine up in the constructor and down in the destructor. The destructor body
// runs before tone and ogg are destroyed, so the engine has shut down before the bytes its
// compressed sounds point into go away.
struct RunningEngine
{
    std::vector<int16_t> tone = SineMono16(48000, 440, 0.25, 48000);
    std::string ogg;

    RunningEngine()
    {
        // Has to come before alutInit, which loads the library that reads it. The last argument 0
        // keeps a driver already chosen in the environment.
        setenv("ALSOFT_DRIVERS", "null", 0);
        // Capture lasts until the destructor ends it. Google Test allows one capture of standard
        // output at a time, so a test using this struct must not start its own.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(alutInit(nullptr, nullptr));
        g_CommandLine.audio = true;
        g_GameOptions.newAudioEngine = true;
        g_Audio.voiceLimit = 127;
        g_Audio.sourceCount = 128;
        Audio_Init();
        std::ifstream in(std::string(TEST_GAMES_DIR) + "/sounds/sine_1k_mono.ogg", std::ios::binary);
        ogg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~RunningEngine()
    {
        // The engine stops its voices and threads first, while the context they play through still
        // exists; alutExit then closes that. The newAudio flag is a global and would otherwise
        // carry over into the next test.
        Audio_Quit();
        g_Audio.newAudio = false;
        EXPECT_TRUE(alutExit());
        testing::internal::GetCapturedStdout();
    }

    // Registers one second of tone (48000 samples, 96000 bytes) and returns its index in g_Sounds,
    // which is its sound id. g_SoundNames runs parallel to g_Sounds, so it gets an entry too, even
    // without a name.
    int32_t PlainSound()
    {
        uint32_t buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), int32_t(tone.size() * 2), 48000);
        auto* s = new CSound;
        s->alBuffer = int32_t(buffer);
        g_Sounds.push_back(s);
        g_SoundNames.push_back(nullptr);
        return int32_t(g_Sounds.size() - 1);
    }

    // Builds a sound that borrows the bytes of ogg and is not registered anywhere: the caller
    // pushes it to g_Sounds or g_Streams, which decides its id range. Each call makes a separate
    // CSound over the same bytes.
    CSound* Compressed()
    {
        auto* s = new CSound;
        s->compressed = 1;
        s->compressedData = reinterpret_cast<const uint8_t*>(ogg.data());
        s->compressedLength = int32_t(ogg.size());
        return s;
    }
};

// The pause after each tick gives the mixing and decoding threads time to run between ticks.
void RunTicks(int n)
{
    for (int i = 0; i < n; ++i) {
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TEST(EngineLifetime, ExitWithSixtyFourVoicesPlaying)
{
    // Held by pointer so that the shut-down can be started by hand and timed.
    auto* engine = new RunningEngine;
    int32_t id = engine->PlainSound();
    for (int i = 0; i < 64; ++i)
        EXPECT_GT(Audio_PlaySimpleSound(id, 1, 1), 0);
    RunTicks(3);
    auto start = std::chrono::steady_clock::now();
    delete engine;
    // The voices loop: the engine stops them rather than waiting for them to end. The bound only
    // tells an exit from a hang, whatever the machine's load.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kExpectWithinMs / 4));
}

TEST(EngineLifetime, ChannelCountWhileStreamsPlay)
{
    RunningEngine engine;
    for (int i = 0; i < 6; ++i) {
        g_Sounds.push_back(engine.Compressed());
        g_SoundNames.push_back(nullptr);
        EXPECT_GT(Audio_PlaySimpleSound(int32_t(g_Sounds.size() - 1), 1, 1), 0);
    }
    RunTicks(4);
    // Cuts the sources from 128 to 16 while six looping streams are being decoded. The play that
    // follows shows that a voice can still be had after the change.
    Audio_SetChannelCount(16);
    EXPECT_EQ(g_Audio.sourceCount, 16);
    EXPECT_GT(Audio_PlaySimpleSound(int32_t(g_Sounds.size() - 1), 1, 1), 0);
    RunTicks(4);
}

TEST(EngineLifetime, StreamsDestroyedMidPlay)
{
    RunningEngine engine;
    std::vector<CAudioVoice*> voices;
    for (int i = 0; i < 5; ++i) {
        g_Streams.push_back(engine.Compressed());
        int32_t v = Audio_PlaySimpleSound(kStreamBase + i, 1, 1);
        ASSERT_GT(v, 0);
        voices.push_back(Audio_FindVoice(v));
    }
    RunTicks(3);
    for (int i = 0; i < 5; ++i) {
        // Marked before its voice is stopped, so that once the channel lets go a later tick can
        // free the stream.
        g_Streams[size_t(i)]->destroyed = 1;
        Audio_StopVoice(voices[size_t(i)], true);
    }
    // The condition runs a tick itself, because it is the tick that frees a destroyed stream and
    // clears its slot, and it can do so only after the decoding thread has released the channel.
    EXPECT_TRUE(WaitUntil([] {
        RunTicks(1);
        return std::all_of(g_Streams.begin(), g_Streams.end(), [](CSound* s) { return s == nullptr; });
    }, kExpectWithinMs, 0));
}
