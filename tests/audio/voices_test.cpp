// Voices: plays, stealing by priority, stops, channel counts and ids, on a driven engine.
#include <gtest/gtest.h>

#include <set>

#include "audio/audio_support.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"

using namespace ale;

namespace {

// Starts sounds on a driven engine, advances it with TickAndMix and checks the voice ids, voice
// slots, source states and mixed samples that result. The tests read g_Audio directly, so they
// also pin which entry of g_Audio.voices a play takes. Stops and pauses are given either a sound
// index or a voice id, and the queries accept both as well. Sound ends and fades show up only
// after a tick, so the order of plays, stops and ticks is part of each check.
std::vector<int16_t> Tone(int32_t frames = 48000) { return SineMono16(frames, 1000, 0.5, 48000); }

// The scan overrides the lookup whenever a voice carries the id, so the gain can be read whatever
// Audio_FindVoice answers for a stopping voice. The id must still belong to a voice with a source,
// as the result is dereferenced directly.
float SourceGain(int32_t voiceId)
{
    CAudioVoice* v = Audio_FindVoice(voiceId);
    for (CAudioVoice* any : g_Audio.voices)
        if (any->voiceId == voiceId)
            v = any;
    return ALc_FindSource(alcGetCurrentContext(), Voice_Source(v))->gain;
}

} // namespace

TEST(AudioVoices, PlayFailures)
{
    EngineFixture f;
    int32_t tone = f.AddSound(Tone());
    testing::internal::CaptureStdout();
    EXPECT_EQ(Audio_PlaySimpleSound(77, 1, 0), -1);
    EXPECT_EQ(Audio_PlaySimpleSound(-1, 1, 0), -1);
    // Only group 0 counts as loaded here, so moving the sound to group 2 makes its play answer -1.
    g_AudioLink.groupLoaded = [](int32_t group) { return group == 0; };
    g_Sounds[size_t(tone)]->audioGroup = 2;
    EXPECT_EQ(Audio_PlaySimpleSound(tone, 1, 0), -1);
    g_AudioLink.groupLoaded = nullptr;
    // A plain sound without a buffer: every kind of play answers a voice id of its own, and the
    // voice stays free.
    int32_t empty = f.AddSound(Tone(10));
    g_Sounds[size_t(empty)]->alBuffer = -1;
    int32_t e = Audio_EmitterCreate();
    // A braced list is evaluated left to right, so the three plays run in this order and the
    // consecutive ids below are well defined.
    const int32_t ids[] = {Audio_PlaySimpleSound(empty, 1, 0), Audio_PlaySound(e, empty, 0, 1),
                           Audio_PlaySoundAt(empty, 0, 0, 0, 1, 10, 1, 0, 1)};
    // The whole capture is compared, so this also proves that the plays without a buffer print
    // nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: no sound exists for soundid 77\nError: no sound exists for soundid -1\n"
              "<undefined>: Audio Group 2 is not loaded\n");
    EXPECT_GT(ids[0], kVoiceIdBase);
    EXPECT_EQ(ids[1], ids[0] + 1);
    EXPECT_EQ(ids[2], ids[0] + 2);
    // One voice after three plays means that each play found the same voice free again.
    ASSERT_EQ(g_Audio.voices.size(), 1u);
    EXPECT_FALSE(g_Audio.voices[0]->active);
    EXPECT_EQ(g_Audio.voices[0]->emitter, nullptr);
}

TEST(AudioVoices, StealingByPriority)
{
    EngineFixture f;
    int32_t tone = f.AddSound(Tone());
    std::vector<int32_t> ids;
    for (int i = 0; i < 128; ++i)
        ids.push_back(Audio_PlaySimpleSound(tone, 1.0f, 1));
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), 128u);
    // With all 128 voices taken at priority 1.0, an equal priority steals nothing.
    EXPECT_EQ(Audio_PlaySimpleSound(tone, 1.0f, 0), -1);
    // 1.5 beats 1.0, and among equals the first voice in the list gives way.
    int32_t stolen = Audio_PlaySimpleSound(tone, 1.5f, 0);
    ASSERT_GT(stolen, 0);
    EXPECT_EQ(Audio_FindVoice(stolen), g_Audio.voices[0]);
    EXPECT_EQ(Audio_FindVoice(ids[0]), nullptr);
    // A fading voice (priority -1e9) is the first to go.
    Audio_StopSound(ids[5]);
    // Priority 1.0 was refused above but succeeds now, because it beats the fading voice in slot
    // 5.
    int32_t next = Audio_PlaySimpleSound(tone, 1.0f, 0);
    EXPECT_EQ(Audio_FindVoice(next), g_Audio.voices[5]);
}

TEST(AudioVoices, StopFadesOutThenEndsOnTheSecondTick)
{
    EngineFixture f;
    int32_t tone = f.AddSound(Tone());
    int32_t v = Audio_PlaySimpleSound(tone, 1, 1);
    f.TickAndMix();
    Audio_StopSound(tone);
    // The gain drops to 0 and the sound stops counting as playing at once, while the source itself
    // runs on for one more tick.
    EXPECT_EQ(SourceGain(v), 0.0f);
    EXPECT_FALSE(Audio_IsPlaying(v));
    f.TickAndMix();
    EXPECT_EQ(VoiceSourceState(v), AL_PLAYING);
    f.TickAndMix();
    EXPECT_EQ(VoiceSourceState(v), AL_STOPPED);
    EXPECT_FALSE(g_Audio.voices[0]->active);
}

TEST(AudioVoices, FinishedPlainSoundKeepsItsVoiceUntilReclaimed)
{
    EngineFixture f;
    int32_t blip = f.AddSound(Tone(100));
    int32_t v = Audio_PlaySimpleSound(blip, 1, 0);
    f.TickAndMix();
    // The source has ended but the voice stays active, so the active flag alone does not tell
    // whether a sound is heard.
    EXPECT_TRUE(g_Audio.voices[0]->active);
    EXPECT_FALSE(Audio_IsPlaying(v));
    EXPECT_FALSE(Audio_IsPlaying(blip));
    int32_t again = Audio_PlaySimpleSound(blip, 1, 0);
    EXPECT_EQ(Audio_FindVoice(again), g_Audio.voices[0]);
    EXPECT_EQ(g_Audio.voices.size(), 1u);
}

TEST(AudioVoices, PauseAndResume)
{
    EngineFixture f;
    int32_t tone = f.AddSound(Tone());
    int32_t v = Audio_PlaySimpleSound(tone, 1, 1);
    Audio_PauseSound(tone);
    EXPECT_TRUE(Audio_IsPaused(v));
    // A paused sound still counts as playing.
    EXPECT_TRUE(Audio_IsPlaying(v));
    auto out = f.TickAndMix();
    EXPECT_EQ(out[200], 0);
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(tone));
    out = f.TickAndMix();
    EXPECT_NE(out[200], 0);
}

TEST(AudioVoices, ChannelCountsAndIds)
{
    EngineFixture f;
    int32_t tone = f.AddSound(Tone());
    int32_t first = Audio_PlaySimpleSound(tone, 1, 1);
    struct Row
    {
        // Counts are rounded up to a multiple of 4 and kept within 4 to 1,024: 5 gives 8, 1021
        // gives 1024, and -5 gives 4.
        int32_t asked, sources;
    } rows[] = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}, {-5, 4},
                // At most 1,024: a count near the int range neither overflows nor exhausts memory.
                {1000000000, 1024}, {2147483647, 1024}, {1021, 1024}, {1020, 1020}};
    for (const Row& row : rows) {
        testing::internal::CaptureStdout();
        // Each row starts from the count the row before it left. Text is printed only on a change,
        // so asking for 2 right after 1 is silent: both give 4 sources.
        int32_t before = g_Audio.sourceCount;
        Audio_SetChannelCount(row.asked);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_Audio.sourceCount, row.sources) << row.asked;
        EXPECT_EQ(printed.empty(), before == row.sources) << row.asked;
    }
    // Changing the count drops the voices, including the one that was playing, yet the id counter
    // runs on.
    EXPECT_EQ(g_Audio.voices.size(), 0u);
    int32_t second = Audio_PlaySimpleSound(tone, 1, 1);
    EXPECT_GT(second, first);
    Audio_Quit();
    Audio_Init();
    // The sound is added anew after the restart, while the ids go on rising from before it.
    int32_t sound = f.AddSound(Tone());
    EXPECT_GT(Audio_PlaySimpleSound(sound, 1, 0), second); // never handed out twice
}

TEST(AudioVoices, StopAllAtGameEndIsImmediate)
{
    EngineFixture f;
    int32_t tone = f.AddSound(Tone());
    for (int i = 0; i < 64; ++i)
        Audio_PlaySimpleSound(tone, 1, 1);
    // Unlike Audio_StopSound, this frees every voice without waiting for a tick.
    Audio_StopAll(true);
    for (CAudioVoice* v : g_Audio.voices)
        EXPECT_FALSE(v->active);
    auto out = f.TickAndMix();
    EXPECT_EQ(out[100], 0);
}
