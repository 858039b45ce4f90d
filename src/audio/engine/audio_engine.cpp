// The engine's life: start-up over the AL engine, the source pool and the channel count, the
// per-frame tick (fades, gains, emitters, queues) and shut-down.
#include <algorithm>
#include <cstdio>

#include "audio/al/al_mixer.h"
#include "audio/al/al_objects.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound.h"
#include "audio/engine/audio_debug_draw.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_player.h"
#include "core/system/clock.h"
#include "core/memory/memory.h"
#include "core/system/profiler.h"
#include "platform/system/command_line.h"
#include "world/run/main_loop_hooks.h"
#include "world/gamefile/options.h"

using namespace ale;

namespace {

// Runs after the voices have been stopped, because OpenAL refuses a buffer change on a playing or
// paused source. Detaching before the delete leaves no buffer held by these sources, and
// Sound_DeleteBuffer is refused while a source still holds one.
void DeleteSources()
{
    for (uint32_t name : g_Audio.sourceNames)
        alSourcei(name, AL_BUFFER, 0);
    if (!g_Audio.sourceNames.empty())
        alDeleteSources(int32_t(g_Audio.sourceNames.size()), g_Audio.sourceNames.data());
    g_Audio.sourceNames.clear();
}

// Clears the pointers that emitters and play queues keep to voices before deleting the voices, so
// neither is left pointing at freed memory. Emitter slots are set to null, not erased, and
// Emitter_AddVoice fills them again.
void ForgetVoices()
{
    for (CAudioEmitter* e : g_Audio.emitters)
        if (e)
            std::fill(e->voices.begin(), e->voices.end(), nullptr);
    for (std::vector<CSound*>* table : {&g_PlayQueues})
        for (CSound* s : *table)
            if (s)
                s->queueVoice = nullptr;
    for (CAudioVoice* v : g_Audio.voices)
        delete v;
    g_Audio.voices.clear();
}

void FreeTable(std::vector<CSound*>& table)
{
    for (CSound* s : table)
        Sound_Free(s);
    table.clear();
}

// Moves a gain one tick along its fade. The clamp keeps accumulated rounding from carrying the
// last steps outside 0 to 1. A fade from 1 to 0 over 4 ticks has a step of -0.25 and passes 0.75,
// 0.5 and 0.25.
void StepFade(float& gain, float step, int32_t& ticks)
{
    gain = std::min(1.0f, std::max(0.0f, gain + step));
    --ticks;
}

// The Ogg player's clear: its streaming threads and channels, then the sync groups.
void ClearStreaming()
{
    if (g_AudioStreamLink.clear)
        g_AudioStreamLink.clear();
    if (g_AudioLink.freeSyncGroups)
        g_AudioLink.freeSyncGroups();
}

// The most sources (and voices) a channel count gives: each source costs its AL source, its
// voice and, for streams, two AL buffers and 32 KB of decoding room.
constexpr int64_t kMaxChannels = 1024;

} // namespace

// Makes the AL sources and sets the voice limit to match. A negative count is taken as 0, which
// leaves the name list empty and skips alGenSources.
void Audio_CreateSources(int32_t count)
{
    count = std::max(count, 0);
    g_Audio.sourceCount = count;
    g_Audio.voiceLimit = count - 1;
    g_Audio.sourceNames.assign(size_t(count), 0);
    // Drops any error left by earlier calls, so the one read below belongs to alGenSources.
    alGetError();
    if (count > 0)
        alGenSources(count, g_Audio.sourceNames.data());
    int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        std::printf("Error creating audio sources %d\n", error);
    // The stream player gets the source names with the count rounded down to a multiple of 4: 130
    // sources are passed as 128. The names must exist by this point.
    if (g_AudioStreamLink.init)
        g_AudioStreamLink.init(4, g_Audio.sourceNames.data(), count - count % 4);
    g_Audio.voiceLimit = count;
    Audio_CheckALError("Audio_CreateSources");
}

namespace {

// Called from both Audio_Install and Audio_Init, so the flags are set before the hooks or the
// engine rely on them. newAudio cannot be true while noAudio is.
void ReadSwitches()
{
    g_Audio.noAudio = !g_CommandLine.audio;
    g_Audio.newAudio = g_GameOptions.newAudioEngine && !g_Audio.noAudio;
}

} // namespace

// Does nothing further when audio is off or the new engine is not chosen. A listener that already
// exists is kept and has its position and orientation set again.
void Audio_Init()
{
    ReadSwitches();
    if (g_Audio.noAudio) {
        g_Audio.newAudio = false;
        return;
    }
    if (!g_Audio.newAudio)
        return;
    if (!g_Audio.listener)
        g_Audio.listener = new CAudioListener;
    // The stream player is installed before the sources are made, because Audio_CreateSources
    // hands them to its init hook.
    if (!g_AudioStreamLink.play)
        OggPlayer_Install();
    Audio_CreateSources(g_Audio.voiceLimit + 1);
    alDistanceModel(AL_INVERSE_DISTANCE);
    // These two calls fill in the listener record; AL receives the values when Audio_Tick runs
    // Listener_Apply.
    Audio_ListenerSetPosition(0, 0, 0, 0);
    Audio_ListenerSetOrientation(0, 0, 0, 1, 0, 1, 0);
    Audio_CheckALError("Audio_Init");
}

// Rebuilds the whole source pool, so whatever is playing is stopped. Emitters and sounds survive,
// but voice ids held from before no longer have a voice behind them.
void Audio_SetChannelCount(int32_t n)
{
    if (!g_Audio.newAudio)
        return;
    // At least 2, rounded up to a multiple of 4, then capped: 1 gives 4, 10 gives 12 and 5000
    // gives 1024. The 64-bit arithmetic keeps the + 3 from overflowing for a count near the
    // int32_t maximum.
    const int32_t count = int32_t(std::min((std::max<int64_t>(n, 2) + 3) / 4 * 4, kMaxChannels));
    // Asking for the present count returns here, so playing sounds are not cut off for nothing.
    if (count == g_Audio.sourceCount)
        return;
    std::printf("Audio setting channel count to %d\n", count);
    // Voices are stopped while their sources still exist. Streaming is cleared next, so its
    // threads are done with the sources before DeleteSources removes them, and the voice records
    // go last.
    if (!g_Audio.noAudio)
        for (CAudioVoice* v : g_Audio.voices)
            Audio_StopVoice(v, true);
    ClearStreaming();
    DeleteSources();
    ForgetVoices();
    Audio_CreateSources(count);
}

// Tears down from users to resources: recorders, voices, streams and groups first, then sources,
// voices, emitters and finally the sounds. Sounds come after the sources because an AL buffer
// cannot be deleted while a source holds it.
void Audio_Quit()
{
    if (!g_Audio.newAudio)
        return;
    if (g_AudioLink.quitRecorders)
        g_AudioLink.quitRecorders();
    if (!g_Audio.noAudio)
        for (CAudioVoice* v : g_Audio.voices)
            Audio_StopVoice(v, true);
    ClearStreaming();
    if (g_AudioLink.freeGroups)
        g_AudioLink.freeGroups();
    DeleteSources();
    ForgetVoices();
    // The game's emitters go with the engine: nothing frees them otherwise at the end.
    for (CAudioEmitter* e : g_Audio.emitters)
        delete e;
    g_Audio.emitters.clear();
    FreeTable(g_Sounds);
    for (char* name : g_SoundNames)
        MemoryManager::Free(name);
    g_SoundNames.clear();
    FreeTable(g_BufferSounds);
    FreeTable(g_PlayQueues);
    FreeTable(g_Streams);
}

// The order matters: the listener and streams come first, then sound fades, voice fades and gains,
// then emitter positions, and queues last. Nothing advances while the engine is suspended.
void Audio_Tick()
{
    if (!g_Audio.newAudio || g_Audio.suspended)
        return;
    int64_t now = Timing_GetTime();
    int64_t zero = 0;
    // Gives the mixer a starting time if it has none; a value other than zero is left as it is.
    ALu_LastMixTime.compare_exchange_strong(zero, now);
    g_Audio.tickTime = now;
    g_AudioTickTime.store(now);
    if (g_AudioLink.groupTick)
        g_AudioLink.groupTick();
    if (g_Audio.listener)
        Listener_Apply(g_Audio.listener);
    Audio_CheckALError("Audio_Tick Start");
    if (g_AudioStreamLink.tick)
        g_AudioStreamLink.tick();

    for (std::vector<CSound*>* table : {&g_Sounds, &g_BufferSounds, &g_PlayQueues, &g_Streams})
        for (CSound* s : *table)
            if (s && !s->destroyed && s->fadeTicks > 0) {
                // The fade is worked out on a copy and stored once through Sound_SetGain, since
                // sync-group threads may be reading the gain.
                float gain = s->gain;
                StepFade(gain, s->gainStep, s->fadeTicks);
                Sound_SetGain(s, gain);
            }

    for (size_t i = 0; i < g_Audio.voices.size(); ++i) {
        CAudioVoice* v = g_Audio.voices[i];
        if (!v->active)
            continue;
        // Stopping is a countdown in ticks. A voice at 1 moves to 2; on the next tick it moves to
        // 3 and is stopped outright; if it is still active at 3 on a later tick, the mark is
        // cleared. No fade or gain is applied meanwhile.
        if (v->stopping) {
            int32_t was = v->stopping++;
            if (was == 2)
                Audio_StopVoice(v, true);
            else if (was >= 3)
                v->stopping = 0;
            continue;
        }
        if (v->fadeTicks > 0)
            StepFade(v->gain, v->gainStep, v->fadeTicks);
        // Sent on each tick, not just during a voice fade, so that a fade of the sound itself
        // reaches its voices too.
        if (uint32_t source = Voice_Source(v))
            alSourcef(source, AL_GAIN, Voice_GainProduct(v));
    }

    // Emitter setters store position and velocity in the record; this loop carries them to the AL
    // sources. A freed emitter is skipped, so its voices keep the last position they were given.
    for (CAudioEmitter* e : g_Audio.emitters) {
        if (!e || !e->active)
            continue;
        for (CAudioVoice*& v : e->voices) {
            if (!v)
                continue;
            if (Voice_IsPlaying(v)) {
                uint32_t source = Voice_Source(v);
                alGetError();
                alSource3f(source, AL_POSITION, e->x, e->y, e->z);
                alSource3f(source, AL_VELOCITY, e->vx, e->vy, e->vz);
                if (alGetError() != AL_NO_ERROR)
                    std::printf("Error updating emitter\n");
            } else if (!v->stopping && !v->stopPending) {
                // An ended voice is let go with its source stopped and its buffer detached (which
                // also takes it off the emitter); one being stopped is left to its stop, whose
                // fade or stream still runs on the source.
                Audio_StopVoice(v, true);
            }
        }
    }

    if (g_AudioLink.recorderTick)
        g_AudioLink.recorderTick();
    if (g_AudioLink.processQueue)
        for (size_t q = 0; q < g_PlayQueues.size(); ++q) {
            int32_t id = kQueueBase + int32_t(q);
            // One voice is served per queue, the first on its id that is not stopping; queue 3 has
            // id 200003. The break also means the voice list is not walked any further after the
            // hook has run.
            for (CAudioVoice* v : g_Audio.voices)
                if (v->soundId == id && v->stopping == 0) {
                    g_AudioLink.processQueue(v, id, 0);
                    break;
                }
        }
    Audio_CheckALError("Audio_Tick End");
}

// Runs the legacy engine's tick, when it is hooked up and present, before the new engine's. The
// suspended test here covers the legacy tick, as Audio_Tick has its own.
void SoundTick()
{
    if (g_Audio.noAudio)
        return;
    const ProfileScope section(kProfileSection, kSectionSoundTick);
    if (!g_Audio.suspended && g_AudioLink.legacyTick && (!g_AudioLink.legacyExists || g_AudioLink.legacyExists()))
        g_AudioLink.legacyTick();
    Audio_Tick();
}

// Sets a flag and touches no source. Fades count ticks, not time, so after Audio_Resume they carry
// on from where they stood.
void Audio_Suspend()
{
    std::printf("Suspending Audio...\n");
    g_Audio.suspended = true;
    std::printf("Audio Suspended\n");
}

void Audio_Resume() { g_Audio.suspended = false; }

namespace {

void StopAllAtGameEnd() { Audio_StopAll(true); }

} // namespace

void Audio_Install()
{
    ReadSwitches();
    g_GameLoopHooks.soundTick = SoundTick;
    g_GameLoopHooks.stopAllAudio = StopAllAtGameEnd;
    Audio_InstallDebugOverlay();
}
