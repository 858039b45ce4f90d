// Requests a game posts to a streamed voice between two passes of its streaming thread, played
// through the thread's test seam: the thread is held after each pass has taken its requests, so
// that the requests of a row meet in the byte the thread takes next. A stop wins over the marks
// added after it and a play posted after a stop replaces it; a stopped voice reads as not playing
// in every frame from its stop on; an audio group's file stays while a stream still reads one of
// its sounds, even once the voice has been handed to another stream; a voice handed on while it
// fades out keeps nothing of its fade; a pause posted before the thread starts a stream holds,
// and the stream plays from its start once resumed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_support.h"
#include "audio/engine/sound.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_player.h"
#include "sound/audio_groups.h"
#include "world/run/startup_game_file.h"
#include "wait_until.h"

using namespace ale;

namespace {

// The source the rows' voice plays on, and an idle one of the same streaming thread whose seeks
// (which do nothing on an idle channel) give the test a pass of that thread to hold; the game
// has eight sources (audio_channel_num(8)), so that a few plays take every voice.
constexpr int32_t kSource = 0;
constexpr int32_t kGate = 4;
constexpr int32_t kChannels = 8;

// Holds the streaming thread at every pass that takes a request for the gate, until the test
// lets that pass go on, and records the bytes taken for the voice's source. It outlives every
// streaming thread.
struct ThreadPasses
{
    std::mutex lock;
    std::condition_variable changed;
    int32_t held = 0, released = 0; // passes held, and let go
    bool holding = false;
    std::vector<uint8_t> taken;

    static void Taken(int32_t source, uint8_t command);

    // Holds the thread's next pass.
    void Arm()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            held = released = 0;
            holding = true;
            taken.clear();
        }
        g_OggTakenHook.store(Taken);
        OggPlayer_SetPosition(kGate, 0.0f);
        Await([&] { return held == 1; });
    }
    // Lets the held pass go on and holds the next, which takes what was posted meanwhile.
    void Pass()
    {
        OggPlayer_SetPosition(kGate, 0.0f);
        const int32_t before = Let(true);
        Await([&] { return held > before; });
    }
    // Lets the thread run from now on; the bytes are still recorded.
    void Finish() { Let(false); }
    void Disarm()
    {
        Finish();
        g_OggTakenHook.store(nullptr);
    }
    // The bytes taken once there are `n` of them.
    std::vector<uint8_t> Taken(size_t n)
    {
        Await([&] { return taken.size() >= n; });
        std::lock_guard<std::mutex> guard(lock);
        return taken;
    }

    int32_t Let(bool holdOn)
    {
        std::lock_guard<std::mutex> guard(lock);
        released = held;
        holding = holdOn;
        changed.notify_all();
        return held;
    }
    template <typename F>
    bool Await(F done)
    {
        std::unique_lock<std::mutex> guard(lock);
        const bool ok = changed.wait_for(guard, std::chrono::milliseconds(kExpectWithinMs), done);
        EXPECT_TRUE(ok) << "the streaming thread did not come round";
        return ok;
    }
};
ThreadPasses g_passes;

void ThreadPasses::Taken(int32_t source, uint8_t command)
{
    std::unique_lock<std::mutex> guard(g_passes.lock);
    if (source == kSource) {
        g_passes.taken.push_back(command);
        g_passes.changed.notify_all();
    }
    if (source != kGate || !g_passes.holding)
        return;
    const int32_t pass = ++g_passes.held;
    g_passes.changed.notify_all();
    g_passes.changed.wait_for(guard, std::chrono::milliseconds(kExpectWithinMs), [pass] { return g_passes.released >= pass; });
}

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Audio group 1 with one compressed sound, its file beside a game file in a scratch folder; the
// group's tick and load check as the runner installs them.
struct GroupScope
{
    char dir[32] = "/tmp/rt_streamgrp_XXXXXX";
    std::string savedName = g_GameFile.name;
    AudioLink savedLink = g_AudioLink;

    GroupScope()
    {
        EXPECT_NE(mkdtemp(dir), nullptr);
        g_GameFile.name = std::string(dir) + "/game.unx";
        g_AudioLink.groupTick = AudioGroup_Tick;
        g_AudioLink.groupLoaded = AudioGroup_IsLoaded;
        // FORM, then AUDO with one entry {length, Ogg bytes} (offsets from the file's start).
        const std::vector<uint8_t> ogg = ReadSoundFile("sine_1k_mono.ogg");
        std::vector<uint8_t> b(28, 0);
        std::memcpy(b.data(), "FORM", 4);
        std::memcpy(b.data() + 8, "AUDO", 4);
        Put(b, 12, uint32_t(8 + 4 + ogg.size()));
        Put(b, 16, 1);
        Put(b, 20, 24);
        Put(b, 24, uint32_t(ogg.size()));
        b.insert(b.end(), ogg.begin(), ogg.end());
        Put(b, 4, uint32_t(b.size() - 8));
        std::ofstream(File(), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    }
    ~GroupScope()
    {
        AudioGroups_Free();
        std::remove(File().c_str());
        rmdir(dir);
        g_GameFile.name = savedName;
        g_AudioLink = savedLink;
    }
    std::string File() const { return std::string(dir) + "/audiogroup1.dat"; }

    // The group's sound (kind 102), loaded; answers its sound id.
    int32_t Load()
    {
        AudioGroups_Create(2);
        auto* s = new CSound;
        s->compressed = 1;
        s->audioGroup = 1;
        s->length = -1.0f;
        g_Sounds.push_back(s);
        g_SoundNames.push_back(nullptr);
        AudioGroup_AssignSounds();
        EXPECT_TRUE(AudioGroup_StartLoad(1));
        EXPECT_TRUE(WaitUntil([] {
            Audio_Tick();
            return AudioGroup_IsLoaded(1);
        }, kExpectWithinMs, 1));
        EXPECT_NE(s->compressedData, nullptr);
        return int32_t(g_Sounds.size() - 1);
    }
};

enum class Step
{
    Play,      // audio_play_sound of the row's sound, looping
    PlayOther, // a looping stream of a sound outside the group
    Crowd,     // silent plain sounds take every voice left
    Pass,      // the held pass carries out what it took; the next takes what was posted and is held
    Stop,      // the voice stopped at once (as a fade ends)
    FadeStop,  // audio_stop_sound of the voice
    Seek,      // a seek of the voice's channel
    Pause,     // audio_pause_sound of the voice
    PauseAll,  // audio_pause_all
    Unload,    // audio_group_unload of the sound's group
    Frame,     // an audio tick and 2,400 frames mixed
};

double ToneLevel(EngineFixture& f)
{
    double sum = 0;
    for (int block = 0; block < 3; ++block) {
        auto out = f.TickAndMix(800);
        for (int k = 0; k < 800; ++k)
            sum += double(out[k * 2]) * out[k * 2];
    }
    return std::sqrt(sum / 2400);
}

// How the row's last play ends up: playing, paused at its start, or stopped and its voice freed.
enum class End
{
    Plays,
    Paused,
    Freed,
};

} // namespace

TEST(StreamRequests, ServedAsTheGamePostedThem)
{
    using S = Step;
    struct Row
    {
        const char* what;
        bool group; // the sound is in audio group 1
        std::vector<Step> steps;
        std::vector<uint8_t> taken; // the bytes the thread takes for the voice's source
        End end;
    } rows[] = {
        {"stop taken, then play", false, {S::Play, S::Pass, S::Stop, S::Pass, S::Play}, {3, 8, 3}, End::Plays},
        {"stop, then seek", false, {S::Play, S::Pass, S::Stop, S::Seek}, {3, 8 | 16}, End::Freed},
        {"play, stop, pause", false, {S::Play, S::Stop, S::PauseAll}, {8}, End::Freed},
        {"group unloaded while its sound is decoded",
         true,
         {S::Play, S::Pass, S::Pass, S::Frame, S::Frame, S::Seek, S::Pass, S::Unload, S::Frame, S::Frame, S::Frame,
          S::PlayOther, S::Frame},
         {3, 16, 3},
         End::Plays},
        {"stopped, frame by frame",
         false,
         {S::Play, S::Pass, S::Pass, S::Frame, S::FadeStop, S::Frame, S::Frame, S::Frame, S::Frame, S::Frame},
         {3, 8},
         End::Freed},
        // Every voice taken: the next stream steals the fading one, whose countdown would stop it.
        {"a stream given a voice still fading out",
         false,
         {S::Play, S::Pass, S::Crowd, S::FadeStop, S::Frame, S::PlayOther, S::Frame, S::Frame, S::Frame},
         {3, 3},
         End::Plays},
        {"pause posted with the play", false, {S::Play, S::Pause}, {3}, End::Paused},
        {"pause posted once the thread has taken the play", false, {S::Play, S::Pass, S::Pause}, {3}, End::Paused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GroupScope groups;
        EngineFixture f;
        Audio_SetChannelCount(kChannels);
        struct Unhold
        {
            ~Unhold() { g_passes.Disarm(); } // before the fixture ends the threads
        } unhold;
        const int32_t sound = row.group ? groups.Load() : f.AddCompressed("sine_1k_mono.ogg");
        const int32_t other = f.AddCompressed("sine_1k_mono.ogg");
        const int32_t quiet = f.AddSound(std::vector<int16_t>(4800, 0));
        g_passes.Arm();
        CAudioVoice* v = nullptr;
        int32_t voice = 0, stopped = 0;
        for (size_t at = 0; at < row.steps.size(); ++at) {
            const Step step = row.steps[at];
            switch (step) {
            case S::Play:
            case S::PlayOther: {
                voice = Audio_PlaySimpleSound(step == S::Play ? sound : other, 1, 1);
                ASSERT_GT(voice, 0);
                CAudioVoice* found = Audio_FindVoice(voice);
                ASSERT_NE(found, nullptr);
                if (v) {
                    ASSERT_EQ(found, v) << "a stopped streamed voice is handed to the next stream";
                }
                v = found;
                ASSERT_EQ(v->source, kSource);
                break;
            }
            case S::Crowd:
                while (int32_t(g_Audio.voices.size()) < g_Audio.voiceLimit)
                    ASSERT_GT(Audio_PlaySimpleSound(quiet, 1, 1), 0);
                break;
            case S::Pass: g_passes.Pass(); break;
            case S::Stop: Audio_StopVoice(v, true); break;
            case S::FadeStop: Audio_StopSound(voice); break;
            case S::Seek: OggPlayer_SetPosition(v->source, 0.25f); break;
            case S::Pause:
                Audio_PauseSound(voice);
                EXPECT_TRUE(Audio_IsPaused(voice)) << "step " << at;
                break;
            case S::PauseAll: Audio_PauseAll(); break;
            case S::Unload: ASSERT_TRUE(AudioGroup_Unload(1)); break;
            case S::Frame: f.TickAndMix(2400); break;
            }
            if (step == S::Stop || step == S::FadeStop || step == S::Unload)
                stopped = voice;
            // The stopped voice's id reads stopped from then on, also once the voice plays again
            // under a new id.
            if (stopped) {
                EXPECT_FALSE(Audio_IsPlaying(stopped)) << "step " << at;
                EXPECT_FALSE(Audio_Exists(stopped)) << "step " << at;
                EXPECT_EQ(Audio_FindVoice(stopped), nullptr) << "step " << at;
            }
        }
        CSound* s = g_Sounds[size_t(sound)];
        if (row.group) {
            EXPECT_NE(s->compressedData, nullptr) << "the group's file went while its sound was decoded";
        }
        g_passes.Finish();
        EXPECT_EQ(g_passes.Taken(row.taken.size()), row.taken);
        const uint32_t source = Voice_Source(v);
        const auto started = [&](int32_t state) {
            return WaitUntil([&] {
                int32_t queued = 0;
                alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
                return queued == 2 && VoiceSourceState(voice) == state;
            }, kExpectWithinMs, 1);
        };
        if (row.end == End::Paused) {
            f.TickAndMix(800);
            EXPECT_TRUE(started(AL_PAUSED)) << "the stream did not start paused";
            EXPECT_TRUE(Audio_IsPaused(voice));
            EXPECT_LT(ToneLevel(f), 1.0);
            int32_t offset = -1;
            alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
            EXPECT_EQ(offset, 0) << "the paused stream moved on";
            EXPECT_EQ(Audio_GetTrackPos(voice), 0.0f);
            Audio_ResumeSound(voice);
            EXPECT_FALSE(Audio_IsPaused(voice));
        }
        if (row.end != End::Freed) {
            f.TickAndMix(800);
            EXPECT_TRUE(v->active);
            EXPECT_TRUE(Audio_IsPlaying(voice));
            EXPECT_TRUE(started(AL_PLAYING));
            EXPECT_GT(ToneLevel(f), 5000.0); // the 1 kHz tone at half gain on each side
            EXPECT_TRUE(v->active);
            EXPECT_TRUE(Audio_IsPlaying(voice));
        } else {
            EXPECT_TRUE(WaitUntil([&] {
                f.TickAndMix(800);
                return !v->active;
            }, kExpectWithinMs, 1)) << "the stopped voice was never freed";
            int32_t queued = -1, state = 0;
            alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            EXPECT_EQ(queued, 0);
            EXPECT_NE(state, AL_PLAYING);
        }
        if (stopped) {
            EXPECT_FALSE(Audio_IsPlaying(stopped));
        }
        if (row.group) {
            EXPECT_TRUE(WaitUntil([&] {
                f.TickAndMix(800);
                return s->compressedData == nullptr;
            }, kExpectWithinMs, 1)) << "the group's file stayed after its stream closed";
        }
        Audio_StopAll(true);
    }
}
