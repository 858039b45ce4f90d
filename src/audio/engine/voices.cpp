// Voices: choosing one for a play (free, finished or stolen by priority), starting its
// source, stopping (at once or by a short fade), pausing and resuming.
#include <cstdio>

#include "audio/al/al_objects.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_decode.h"

using namespace ale;

// Runs the pool of voices, each tied to one AL source. A simple play looks the sound up, takes a
// voice from Audio_AllocVoice, has Voice_Start wipe it and give it a new id, sets the source up
// and lets Sound_Play start it; scripts later stop, pause or resume by that id or by the sound's.
// g_Audio holds the voices and source names, while the two link tables carry calls out to the
// sound layer and to the Ogg player, which starts and stops streamed voices itself. The active,
// stopping and stopPending marks decide whether a voice can still be found or reused.
AudioState g_Audio;
AudioLink g_AudioLink{};
AudioStreamLink g_AudioStreamLink{};

uint32_t Voice_Source(const CAudioVoice* voice)
{
    if (!voice || voice->source < 0 || voice->source >= int32_t(g_Audio.sourceNames.size()))
        return 0;
    return g_Audio.sourceNames[size_t(voice->source)];
}

namespace {

int32_t SourceState(const CAudioVoice* voice)
{
    // A voice without a source keeps this value and so counts as never started.
    int32_t state = AL_INITIAL;
    if (uint32_t s = Voice_Source(voice))
        alGetSourcei(s, AL_SOURCE_STATE, &state);
    return state;
}

void ProcessQueue(CAudioVoice* voice, int32_t shutdown)
{
    if (g_AudioLink.processQueue)
        g_AudioLink.processQueue(voice, voice->soundId, shutdown);
}

// The voice is let go of: no longer active, off its emitter, its source without a buffer.
void Release(CAudioVoice* voice)
{
    voice->active = 0;
    voice->stopping = 0;
    voice->stopPending = 0;
    if (voice->emitter)
        Emitter_RemoveVoice(voice->emitter, voice);
    // The queue hears of the shutdown before the source loses its buffers, because setting
    // AL_BUFFER to 0 also empties the source's queue.
    ProcessQueue(voice, 1);
    if (uint32_t s = Voice_Source(voice))
        alSourcei(s, AL_BUFFER, 0);
}

} // namespace

void Audio_PlaySource(uint32_t source, int32_t mask)
{
    ALcLock hold;
    alSetPlayListenerMask(uint32_t(mask));
    alSourcePlay(source);
}

void Voice_Start(CAudioVoice* voice, int32_t soundId, int32_t loop, float priority)
{
    // Must come before the reset below, which clears the emitter pointer and would leave the
    // emitter holding a voice that no longer knows it.
    if (voice->emitter)
        Emitter_RemoveVoice(voice->emitter, voice);
    // A play queue whose voice this was queues its next buffers on a voice of its own.
    if (CSound* queue = Audio_IsQueueId(voice->soundId) ? Audio_GetSound(voice->soundId) : nullptr)
        if (queue->queueVoice == voice && soundId != voice->soundId)
            queue->queueVoice = nullptr;
    // Everything not copied back from here returns to its default, so a field added to CAudioVoice
    // is reset too unless it is listed below.
    const CAudioVoice old = *voice;
    *voice = CAudioVoice{};
    voice->source = old.source;
    voice->active = old.active;
    voice->streamed = old.streamed;
    voice->stopPending = old.stopPending;
    // Each start takes a fresh id, so an id from an earlier play stops matching once its voice is
    // reused.
    voice->voiceId = g_Audio.nextVoiceId++;
    voice->soundId = soundId;
    voice->loop = loop > 0;
    voice->priority = priority;
    voice->listenerMask = g_Audio.defaultListenerMask;
}

// The three gains multiply: sound 0.5, voice 0.5 and emitter 0.8 give 0.2. A sound that can't be
// found counts as 1, and so does having no emitter.
float Voice_GainProduct(const CAudioVoice* voice)
{
    const CSound* sound = Audio_GetSound(voice->soundId);
    float g = (sound ? sound->gain : 1.0f) * voice->gain;
    if (voice->emitter)
        g *= voice->emitter->gain;
    return g;
}

void Audio_CheckALError(const char* context)
{
    int32_t error = alGetError();
    if (error == AL_NO_ERROR)
        return;
    if (context)
        std::printf("OpenAL error: %d (%s)\n", error, context);
    else
        std::printf("OpenAL error: %d\n", error);
}

// A voice being stopped (by a fade, or with its stream's stop not yet carried out) is no longer
// the sound its id named: the game has stopped it, and its source is about to be another's.
CAudioVoice* Audio_FindVoice(int32_t voiceId)
{
    for (CAudioVoice* v : g_Audio.voices)
        if (v->active && !v->stopping && !v->stopPending && v->voiceId == voiceId)
            return v;
    return nullptr;
}

// Unlike the lookup by id, this also matches a voice that is not active, which lets a queue find
// the voice it was given before it plays. With several voices of one sound, the earliest in the
// pool wins.
CAudioVoice* Audio_FindVoiceBySound(int32_t soundId)
{
    for (CAudioVoice* v : g_Audio.voices)
        if (!v->stopping && v->soundId == soundId)
            return v;
    return nullptr;
}

// Tries the cheapest choice first: a queue's own voice, then a free or finished one, then a new
// one, and last a steal by priority. The voice comes back with its old id and sound still on it,
// so the caller must run Voice_Start. Null means nothing could be had.
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority)
{
    if (g_Audio.noAudio)
        return nullptr;
    CSound* sound = Audio_GetSound(soundId);
    bool streamed = sound && sound->IsStreamed();
    if (Audio_IsQueueId(soundId))
        if (CAudioVoice* own = Audio_FindVoiceBySound(soundId))
            return own;
    for (CAudioVoice* v : g_Audio.voices) {
        if (Audio_IsQueueId(v->soundId)) {
            int32_t queued = 0;
            if (uint32_t s = Voice_Source(v))
                alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
            // Buffers still waiting on a queue's source keep the voice reserved, even when it is
            // not active.
            if (queued > 0)
                continue;
        }
        if (!v->active)
            return v;
        if (!v->streamed) {
            int32_t state = SourceState(v);
            if (state == AL_INITIAL || state == AL_STOPPED) {
                Release(v);
                return v;
            }
        } else if (streamed && v->stopPending && v->stopping == 0) {
            // This voice's stop is still with the Ogg player, so only another streamed sound may
            // take it over; a plain sound would use the source while the player still holds it.
            if (v->emitter)
                Emitter_RemoveVoice(v->emitter, v);
            return v;
        }
    }
    // The pool grows by one voice at a time, and a new voice takes its own position as source
    // index. With the default limit of 127 the last voice uses source 126.
    if (int32_t(g_Audio.voices.size()) < g_Audio.voiceLimit) {
        auto* v = new CAudioVoice;
        v->listenerMask = g_Audio.defaultListenerMask;
        v->source = int32_t(g_Audio.voices.size());
        g_Audio.voices.push_back(v);
        return v;
    }
    CAudioVoice* lowest = nullptr;
    for (CAudioVoice* v : g_Audio.voices) {
        // Only a strictly lower priority can be stolen: a request at 5 over voices at 5, 3 and 1
        // takes the one at 1, and over voices all at 5 gets nothing. A plain sound also passes
        // over streamed voices.
        if (!(v->priority < priority) || (!streamed && v->streamed))
            continue;
        if (!lowest || v->priority < lowest->priority)
            lowest = v;
    }
    if (lowest) {
        Audio_StopVoice(lowest, true);
        // A streamed voice stays with the Ogg player until it lets it go.
        if (lowest->active && !streamed)
            return nullptr;
    }
    return lowest;
}

// Starts the sound in one of three ways: a queue plays what its source already holds, a streamed
// sound is handed to the Ogg player, and a plain one gets its AL buffer attached. The voice is
// marked active only after a start, so a false return leaves its marks as they were.
bool Sound_Play(CSound* sound, CAudioVoice* voice)
{
    if (g_Audio.noAudio || !sound || !voice)
        return false;
    uint32_t source = Voice_Source(voice);
    if (sound->isQueue) {
        alSourcePlay(source);
    } else if (sound->IsStreamed()) {
        if (sound->streamsFromFile && !sound->resolvedPath)
            Ogg_ResolvePath(sound, false);
        if (!g_AudioStreamLink.play ||
            g_AudioStreamLink.play(sound, voice, voice->loop != 0, sound->startOffset, voice->listenerMask) == -1)
            return false;
    } else {
        if (sound->alBuffer < 1)
            return false;
        // Clears any older error, so that the check below speaks only of attaching the buffer.
        alGetError();
        alSourcei(source, AL_BUFFER, sound->alBuffer);
        if (sound->fileName)
            alBufferSetName(uint32_t(sound->alBuffer), sound->fileName);
        if (alGetError() != AL_NO_ERROR)
            std::printf("Error setting sample buffer\n");
        alSourcei(source, AL_LOOPING, voice->loop ? 1 : 0);
        // A play starts the source at 0: the start offset goes in after it, within one hold of
        // the context, so that no block is mixed from the start in between.
        ALcLock hold;
        Audio_PlaySource(source, voice->listenerMask);
        if (sound->startOffset > 0.0f) {
            alSourcef(source, AL_SEC_OFFSET, sound->startOffset);
            int32_t error = alGetError();
            if (error != AL_NO_ERROR)
                std::printf("OpenAL error: %d (%s)\n", error, "set track position offset failed");
        }
    }
    voice->stopPending = 0;
    voice->streamed = sound->IsStreamed();
    voice->active = 1;
    return true;
}

// Returns the new voice id, or -1 when audio is off, the sound or its group isn't there, no voice
// can be had, or the queue is already playing. The group is checked before a voice is allocated,
// so a refused play doesn't cut off another sound.
int32_t Audio_PlaySimpleSound(int32_t id, float priority, int32_t loop)
{
    if (!Audio_On())
        return -1;
    CSound* sound = Audio_GetSound(id);
    if (!sound) {
        std::printf("Error: no sound exists for soundid %d\n", id);
        return -1;
    }
    if (g_AudioLink.groupLoaded && !g_AudioLink.groupLoaded(sound->audioGroup)) {
        std::printf("%s: Audio Group %d is not loaded\n", Audio_SoundName(id), sound->audioGroup);
        return -1;
    }
    CAudioVoice* voice = Audio_AllocVoice(id, priority);
    if (!voice)
        return -1;
    if (Audio_IsQueueId(id) && SourceState(voice) == AL_PLAYING)
        return -1;
    int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        std::printf("Error before playing sample %d\n", error);
    // Sound_Play reads loop and listenerMask from the voice, so they must be set before it runs.
    Voice_Start(voice, id, loop, priority);
    uint32_t source = Voice_Source(voice);
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    // Relative to the listener and at its very position, the sound is heard without direction or
    // distance, whatever an earlier play left on the source.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    // A sound that cannot start (a plain one without an AL buffer) leaves the voice free; its id
    // is answered all the same.
    Sound_Play(sound, voice);
    error = alGetError();
    if (error != AL_NO_ERROR)
        std::printf("Error playing simple sound %d\n", error);
    return voice->voiceId;
}

// An immediate stop ends a plain voice here and releases it, while a streamed one is passed to the
// Ogg player. Otherwise the voice is only silenced and marked as stopping.
void Audio_StopVoice(CAudioVoice* voice, bool immediate)
{
    if (g_Audio.noAudio || !voice)
        return;
    // A queue's voice may hold buffers without being active, so it is let through.
    if (!voice->active && !Audio_IsQueueId(voice->soundId))
        return;
    if (immediate) {
        // From here Audio_FindVoice no longer returns the voice. Release clears the mark for a
        // plain voice; on a streamed one it can outlast this call.
        voice->stopPending = 1;
        // A streamed voice goes through the Ogg player even when its stream is already marked
        // destroyed: its channel would otherwise keep decoding and never let the stream go.
        if (voice->streamed && g_AudioStreamLink.stop) {
            g_AudioStreamLink.stop(voice);
            return;
        }
        alGetError();
        alSourceStop(Voice_Source(voice));
        int32_t error = alGetError();
        if (error != AL_NO_ERROR)
            std::printf("Error stopping sound %d error code %d\n", voice->soundId, error);
        Release(voice);
        return;
    }
    if (voice->stopping)
        return;
    // Any value but 0 hides the voice from both lookups and makes a second soft stop do nothing.
    voice->stopping = 1;
    voice->gain = 0.0f;
    // Puts the voice below ordinary priorities, so a play in need of a voice steals this one
    // first.
    voice->priority = -1e9f;
    alSourcef(Voice_Source(voice), AL_GAIN, 0.0f);
}

void Audio_StopSound(int32_t id)
{
    if (!Audio_On())
        return;
    // Ids from kVoiceIdBase up name a single voice; lower ones name a sound and stop every voice
    // of it that qualifies.
    if (id >= kVoiceIdBase) {
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    for (CAudioVoice* v : g_Audio.voices)
        if (v->soundId == id && !v->stopPending && (v->active || Audio_IsQueueId(id)) && !v->stopping)
            Audio_StopVoice(v, false);
}

void Audio_StopAll(bool immediate)
{
    if (!Audio_On())
        return;
    for (CAudioVoice* v : g_Audio.voices)
        Audio_StopVoice(v, immediate);
}

void Voice_Free(CAudioVoice* voice)
{
    if (voice)
        Release(voice);
}

void Voice_Pause(CAudioVoice* voice)
{
    CSound* sound = voice && voice->active ? Audio_GetSound(voice->soundId) : nullptr;
    if (!sound)
        return;
    if (sound->IsStreamed()) {
        if (g_AudioStreamLink.pause)
            g_AudioStreamLink.pause(voice);
        return;
    }
    if (SourceState(voice) != AL_PLAYING)
        return;
    alGetError();
    alSourcePause(Voice_Source(voice));
    int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        std::printf("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void Voice_Resume(CAudioVoice* voice)
{
    CSound* sound = voice && voice->active ? Audio_GetSound(voice->soundId) : nullptr;
    if (!sound)
        return;
    if (sound->IsStreamed()) {
        if (g_AudioStreamLink.resume)
            g_AudioStreamLink.resume(voice);
        return;
    }
    // Only a paused source is restarted: playing a stopped one would begin the sound again from
    // its start.
    if (SourceState(voice) != AL_PAUSED)
        return;
    alGetError();
    Audio_PlaySource(Voice_Source(voice), voice->listenerMask);
    int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        std::printf("Error resuming sound %d error code %d\n", voice->soundId, error);
}

// A paused voice counts as playing. For a streamed sound the marks on the voice settle it, since
// the source state is not asked; a plain one that has run out reports false even while still
// marked active.
bool Voice_IsPlaying(const CAudioVoice* voice)
{
    if (!voice || !voice->active || voice->stopping || voice->stopPending)
        return false;
    CSound* sound = Audio_GetSound(voice->soundId);
    if (!sound)
        return false;
    if (sound->IsStreamed())
        return true;
    int32_t state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

namespace {

// Applies the action to one voice for a voice id, or to each voice of the sound otherwise.
// Inactive voices can come through the second way, so the action has to check for them itself, as
// pause and resume do.
void ForEachOfId(int32_t id, void (*action)(CAudioVoice*))
{
    if (!Audio_On())
        return;
    if (id >= kVoiceIdBase) {
        if (CAudioVoice* v = Audio_FindVoice(id))
            action(v);
        return;
    }
    for (CAudioVoice* v : g_Audio.voices)
        if (v->soundId == id)
            action(v);
}

} // namespace

void Audio_PauseSound(int32_t id) { ForEachOfId(id, Voice_Pause); }
void Audio_ResumeSound(int32_t id) { ForEachOfId(id, Voice_Resume); }

void Audio_PauseAll()
{
    if (!Audio_On())
        return;
    for (CAudioVoice* v : g_Audio.voices)
        if (v->active)
            Voice_Pause(v);
}

void Audio_ResumeAll()
{
    if (!Audio_On())
        return;
    for (CAudioVoice* v : g_Audio.voices)
        if (v->active)
            Voice_Resume(v);
}

bool Audio_System() { return g_Audio.newAudio; }
