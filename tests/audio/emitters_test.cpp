// Emitters, the listener and the sound and voice properties.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/memory.h"

#include "audio/audio_support.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"

using namespace ale;

namespace {

// Resolves a voice id to the mixer's own source object, through the voice's source name in the
// current context, so tests can read fields such as pitch, gain and distanceModel directly.
// Callers dereference the result at once, so the id must belong to a voice that still has its
// source.
ALsource* VoiceSource(int32_t voiceId)
{
    return ALc_FindSource(alcGetCurrentContext(), Voice_Source(Audio_FindVoice(voiceId)));
}

} // namespace

TEST(AudioEmitters, CreateReuseAndGrowth)
{
    EngineFixture f;
    int32_t first = Audio_EmitterCreate();
    float r, m, k;
    // The three outputs come back in the order Audio_EmitterSetFalloff takes them: reference
    // distance, maximum distance, rolloff factor.
    Audio_EmitterGetFalloff(first, &r, &m, &k);
    EXPECT_EQ(r, 100.0f);
    EXPECT_EQ(m, 100000.0f);
    EXPECT_EQ(k, 1.0f);
    EXPECT_EQ(Audio_EmitterGetGain(first), 1.0f);
    EXPECT_EQ(Audio_EmitterGetPitch(first), 1.0f);
    EXPECT_EQ(Audio_EmitterGetListenerMask(first), 1);
    for (int i = 1; i < 5; ++i)
        Audio_EmitterCreate();
    // A freed slot is handed out again before the table is extended: with five emitters made and 3
    // freed, the next create returns 3, and the one after that returns 5.
    Audio_EmitterFree(3);
    EXPECT_FALSE(Audio_EmitterExists(3));
    EXPECT_EQ(Audio_EmitterCreate(), 3);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(Audio_EmitterCreate(), i);
    // Ids 0 to 7 are in use here, so the ninth emitter has to take id 8, and the table is then
    // expected to hold 16 entries, not 9.
    EXPECT_EQ(Audio_EmitterCreate(), 8);
    EXPECT_EQ(g_Audio.emitters.size(), 16u);
    Audio_EmitterSetGain(first, -1.0f); // refused
    EXPECT_EQ(Audio_EmitterGetGain(first), 1.0f);
}

TEST(AudioEmitters, PlaysOnEmitters)
{
    EngineFixture f;
    int32_t id = f.AddSound(std::vector<int16_t>(4800, 1000));
    // Set on the sound before it is played, so that the pitch read from the source shows both
    // factors: 1.5 from the sound times 2.0 from the emitter gives 3.0.
    g_Sounds[size_t(id)]->pitch = 1.5f;
    int32_t e = Audio_EmitterCreate();
    Audio_EmitterSetListenerMask(e, 6);
    int32_t v = Audio_PlaySound(e, id, 1, 1);
    ASSERT_GT(v, 0);
    Audio_EmitterSetPitch(e, 2.0f);
    EXPECT_FLOAT_EQ(VoiceSource(v)->pitch, 3.0f);
    Audio_EmitterSetListenerMask(e, 1);
    EXPECT_EQ(Audio_SoundGetListenerMask(v), 6); // the mask of the moment it started
    EXPECT_EQ(VoiceSource(v)->distanceModel, AL_NONE); // no model set yet: no attenuation
    // Unlike the listener mask, falloff set on the emitter after the start still reaches the
    // source of a voice that is already playing.
    Audio_EmitterSetFalloff(e, 5, 50, 2);
    EXPECT_EQ(VoiceSource(v)->referenceDistance, 5.0f);
    EXPECT_EQ(VoiceSource(v)->rolloff, 2.0f);

    // The captured text is compared as a whole, so it also checks for silence: plays on ids -1 and
    // 99 are refused without a message, while the freed emitter, whose id is 0, prints one.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Audio_PlaySound(-1, id, 0, 1), -1);
    EXPECT_EQ(Audio_PlaySound(99, id, 0, 1), -1);
    Audio_EmitterFree(e);
    EXPECT_EQ(Audio_PlaySound(e, id, 0, 1), -1);
    // An unknown model is reported but does not stop the next sound from starting; its source then
    // carries distance model -1.
    Audio_FalloffSetModel(9);
    int32_t at = Audio_PlaySoundAt(id, 1, 2, 3, 1, 10, 1, 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Audio_PlaySound Attempting to play sound on inactive emitter 0\n"
              "Attempting to set audio falloff to unknown model\nAudio falloff is an unknown model\n");
    ASSERT_GT(at, 0);
    EXPECT_EQ(VoiceSource(at)->distanceModel, -1);
    EXPECT_EQ(VoiceSource(at)->position[2], 3.0f);
    // The freed emitter's voice fades out and is then let go by the tick.
    for (int i = 0; i < 3; ++i)
        f.TickAndMix();
    EXPECT_FALSE(Audio_IsPlaying(v));
}

TEST(AudioEmitters, ListenerAndMasterGain)
{
    EngineFixture f;
    // A negative master gain is stored as 0, whereas a negative emitter gain is refused and leaves
    // the old value.
    Audio_SetMasterGain(0, -1.0f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
    // There is a single listener, so index 1 names none: the set changes nothing, and reading it
    // back gives 0 and not the 0.5 passed in.
    Audio_SetMasterGain(1, 0.5f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
    Audio_SetMasterGain(0, 0.75f);
    EXPECT_EQ(alcGetCurrentContext()->listenerGain, 0.75f);
    Audio_ListenerSetPosition(0, 4, 5, 6);
    Audio_Tick();
    EXPECT_EQ(alcGetCurrentContext()->listenerPosition[1], 5.0f);
    // No orientation was set in this test, so this is the default: the listener faces along
    // positive z.
    EXPECT_EQ(alcGetCurrentContext()->listenerAt[2], 1.0f);
    EXPECT_EQ(Audio_GetListenerCount(), 1);
}

TEST(SoundProperties, GainPitchLengthAndQueries)
{
    EngineFixture f;
    // 88200 interleaved samples are 44100 stereo frames, which at 44100 Hz last exactly one
    // second.
    int32_t id = f.AddSound(std::vector<int16_t>(88200, 1000), 44100, AL_FORMAT_STEREO16);
    EXPECT_FLOAT_EQ(Audio_SoundLength(id), 1.0f);
    int32_t v = Audio_PlaySimpleSound(id, 1, 1);
    // A gain set on the sound with a time of 0 reaches the voice already playing it without a tick
    // in between. The source holds 2.0, yet the mix gives about 707 (1000 times 0.7071) and not
    // 1414.
    Audio_SoundGain(id, 2.0f, 0);
    EXPECT_EQ(Audio_SoundGetGain(id), 2.0f); // stored, though the mix caps it at 1
    EXPECT_FLOAT_EQ(VoiceSource(v)->gain, 2.0f);
    auto out = f.TickAndMix();
    EXPECT_NEAR(out[100], 1000 * 0.70710678, 1.0);
    Audio_SoundGain(v, 2.0f, 500);
    for (int i = 0; i < 40; ++i)
        Audio_Tick();
    EXPECT_EQ(Audio_SoundGetGain(v), 1.0f); // a fade never leaves [0, 1]

    // Pitch is clamped to the range 0.0039 (about 1/256) to 256. The voice keeps its own pitch of
    // 1, since the sound's pitch is a separate factor.
    Audio_SoundPitch(id, 0.0f);
    EXPECT_FLOAT_EQ(Audio_SoundGetPitch(id), 0.0039f);
    Audio_SoundPitch(id, 1000.0f);
    EXPECT_FLOAT_EQ(Audio_SoundGetPitch(id), 256.0f);
    EXPECT_FLOAT_EQ(Audio_SoundGetPitch(v), 1.0f);

    Audio_SoundSetTrackPosition(id, 1.0f); // at the length: nothing
    EXPECT_EQ(Audio_GetTrackPos(id), 0.0f);
    Audio_SoundSetTrackPosition(id, 0.5f);
    EXPECT_EQ(Audio_GetTrackPos(id), 0.5f);
    testing::internal::CaptureStdout();
    Audio_SoundSetTrackPosition(kQueueBase + 3, 0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: audio_sound_set_track_position not supported on sound queues.\n");

    // Puts a real entry in the buffer sound list, so the kBufferSoundBase row below tests an id
    // with a sound behind it and not just an empty list.
    g_BufferSounds.push_back(new CSound);
    g_SoundNames[size_t(id)] = static_cast<char*>(MEMORY_ALLOC(6));
    std::memcpy(g_SoundNames[size_t(id)], "beep!", 6);
    // Every id of the queue and stream ranges exists, named or not; buffer sounds never do.
    struct Row
    {
        int32_t id;
        bool exists;
    } rows[] = {{id, true},          {id + 1, false},     {-1, false},
                {kBufferSoundBase, false}, {kBufferSoundBase + 1, false}, {kQueueBase - 1, false},
                {250000, true},      {kStreamBase, true}, {kVoiceIdBase - 1, true},
                {v, true},           {v + 1, false}};
    // The rows sit on the edges of the id ranges: kQueueBase - 1 is just below the queues,
    // kVoiceIdBase - 1 is the last id before the voices, and v + 1 is a voice id that no play has
    // returned.
    for (const Row& row : rows)
        EXPECT_EQ(Audio_Exists(row.id), row.exists) << row.id;
    // A voice id answers with the name of the sound it plays, but has no type of its own, hence
    // the -1 below.
    EXPECT_STREQ(Audio_GetName(v), "beep!");
    EXPECT_STREQ(Audio_GetName(kStreamBase), "<undefined>");
    EXPECT_EQ(Audio_GetType(id), 0);
    EXPECT_EQ(Audio_GetType(v), -1);
}
