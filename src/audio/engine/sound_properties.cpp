// What scripts read and change on a sound or a voice: gain with fades, pitch, length, track
// position, and whether it exists, plays or is paused, its type and its name.
#include "audio/engine/sound_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/al/al_objects.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_decode.h"
#include "audio/ogg/ogg_player.h"
#include "core/system/timing.h"
#include "world/gamefile/header.h"
#include "world/rooms/room.h"

using namespace ale;

// When set, this replaces the frame rate that the game itself would give for timing fades.
int32_t (*g_AudioFrameRate)() = nullptr;

namespace {

// The rate that turns milliseconds into ticks. Without the hook it comes from the game timer or
// the current room's speed, with 30 when there is no room; a fraction is cut off, so 59.9 becomes
// 59.
int32_t FrameRate()
{
    if (g_AudioFrameRate)
        return g_AudioFrameRate();
    double rate = g_GameHeader.version2 ? g_GameTimer.GetFPS() : (g_CurrentRoom ? g_CurrentRoom->speed : 30);
    return int32_t(rate);
}

// Skips voices that are stopping or have no source, as Audio_Tick does not set a gain on a
// stopping voice either.
void ApplyVoiceGain(CAudioVoice* v)
{
    if (v->active && !v->stopping && v->source >= 0)
        alSourcef(Voice_Source(v), AL_GAIN, Voice_GainProduct(v));
}

// Blocks the channel has finished plus the source's offset in the block it plays, from the
// stream's start offset; wrapped for a looping voice, capped for one that does not loop.
float StreamedPosition(const CAudioVoice* v, CSound* s)
{
    // The sample rate is needed for the division below, so the stream's header is read if it is
    // not known yet. If it stays unknown, the position is reported as 0.
    if (s->sampleRate < 1)
        Ogg_ReadInfo(s);
    int32_t samples = 0;
    alGetError();
    alGetSourcei(Voice_Source(v), AL_SAMPLE_OFFSET, &samples);
    int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        std::printf("OpenAL error: %d (%s)\n", error, "Audio_GetTrackPos");
    int32_t finished = 0;
    float start = 0.0f;
    if (s->sampleRate < 1 || !OggPlayer_ChannelPosition(v->source, &finished, &start))
        return 0.0f;
    int32_t processed = 0;
    alGetSourcei(Voice_Source(v), AL_BUFFERS_PROCESSED, &processed);
    // Samples in a 16384-byte block at two bytes per sample: 8192 for mono, 4096 for stereo. With
    // 10 blocks finished, 1 processed and an offset of 1000, stereo at 44100 Hz gives (11 * 4096 +
    // 1000) / 44100, about 1.04 seconds, plus the start offset.
    int32_t perBlock = 16384 / (std::max(s->channels, 1) * 2);
    float position = float(int64_t(finished + processed) * perBlock + samples) / float(s->sampleRate) + start;
    // With a length of 10, a position of 12.5 becomes 2.5 for a looping voice and 10 for one that
    // does not loop. A length of 0 or less is taken as unknown and leaves the position alone.
    if (s->length > 0.0f && position > s->length)
        position = v->loop ? std::fmod(position, s->length) : s->length;
    return position;
}

} // namespace

// Whole milliseconds per frame divide the duration: at 60 frames a second that is 16, so 500 ms
// gives 31 ticks. The result is at least 1, which keeps callers from dividing by zero, and the
// inner minimum does the same for rates above 1000.
int32_t Audio_FadeTicks(int32_t milliseconds)
{
    int32_t rate = std::max(FrameRate(), 1);
    return std::max(1, milliseconds / std::max(1, 1000 / rate));
}

// Sends a changed sound gain to the voices now playing it, without waiting for the next tick.
void Audio_ApplySoundGain(int32_t soundId)
{
    for (CAudioVoice* v : g_Audio.voices)
        if (v->soundId == soundId)
            ApplyVoiceGain(v);
}

// With a duration, this just sets the step and tick count, and Audio_Tick does the fading from the
// current gain. Going from 1 to 0 over 31 ticks steps by about -0.032. A new fade replaces one
// still running.
void Voice_SetGain(CAudioVoice* v, float gain, int32_t milliseconds)
{
    if (milliseconds != 0) {
        int32_t frames = Audio_FadeTicks(milliseconds);
        v->gainStep = (gain - v->gain) / float(frames);
        v->fadeTicks = frames;
    } else if (gain != v->gain || v->fadeTicks > 0) {
        v->gain = gain;
        v->fadeTicks = 0;
        ApplyVoiceGain(v);
    }
}

// Ids from kVoiceIdBase up change a single voice; lower ones change the sound and so the voices
// playing it.
void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds)
{
    if (!Audio_On())
        return;
    gain = std::max(gain, 0.0f);
    if (id >= kVoiceIdBase) {
        if (CAudioVoice* v = Audio_FindVoice(id))
            Voice_SetGain(v, gain, milliseconds);
        return;
    }
    CSound* s = Audio_GetSound(id);
    if (!s)
        return;
    if (milliseconds != 0) {
        int32_t frames = Audio_FadeTicks(milliseconds);
        s->gainStep = (gain - s->gain) / float(frames);
        s->fadeTicks = frames;
    } else if (gain != s->gain || s->fadeTicks > 0) {
        // Stored atomically, because sync-group threads may read it at the same time.
        Sound_SetGain(s, gain);
        s->fadeTicks = 0;
        Audio_ApplySoundGain(id);
    }
}

// During a fade this is the gain reached so far, not the target.
float Audio_SoundGetGain(int32_t id)
{
    if (!Audio_On())
        return 0.0f;
    if (id >= kVoiceIdBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v ? v->gain : 0.0f;
    }
    CSound* s = Audio_GetSound(id);
    return s ? s->gain : 0.0f;
}

void Audio_SoundPitch(int32_t id, float pitch)
{
    if (!Audio_On())
        return;
    // The lower bound is about 1/256, matching the upper one of 256, so a pitch of 0 or less still
    // plays, very slowly.
    pitch = std::clamp(pitch, 0.0039f, 256.0f);
    if (id >= kVoiceIdBase) {
        if (CAudioVoice* v = Audio_FindVoice(id)) {
            v->pitch = pitch;
            if (v->source >= 0)
                alSourcef(Voice_Source(v), AL_PITCH, pitch);
        }
        return;
    }
    if (CSound* s = Audio_GetSound(id))
        s->pitch = pitch;
    // A sound's pitch also reaches its current voices, multiplied by the emitter's pitch where
    // there is one.
    for (CAudioVoice* v : g_Audio.voices)
        if (v->soundId == id && v->active && !v->stopping)
            alSourcef(Voice_Source(v), AL_PITCH, v->emitter ? v->emitter->pitch * pitch : pitch);
}

float Audio_SoundGetPitch(int32_t id)
{
    if (!Audio_On())
        return 1.0f;
    if (id >= kVoiceIdBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v ? v->pitch : 1.0f;
    }
    CSound* s = Audio_GetSound(id);
    return s ? s->pitch : 1.0f;
}

// Length in seconds, or -1 when it cannot be found. A voice id is first turned into the id of its
// sound.
float Audio_SoundLength(int32_t id)
{
    if (!Audio_On())
        return -1.0f;
    if (id >= kVoiceIdBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (!v)
            return -1.0f;
        id = v->soundId;
    }
    CSound* s = Audio_GetSound(id);
    if (!s)
        return -1.0f;
    // A negative length marks one not worked out yet; the value found below is kept in the record,
    // so it is measured once.
    if (s->length >= 0.0f)
        return s->length;
    if (s->IsStreamed()) {
        Ogg_ReadInfo(s);
        return s->length;
    }
    if (s->alBuffer == -1)
        return s->length;
    int32_t size = 0, bits = 0, channels = 0, frequency = 0;
    alGetError();
    uint32_t b = uint32_t(s->alBuffer);
    alGetBufferi(b, AL_SIZE, &size);
    alGetBufferi(b, AL_BITS, &bits);
    alGetBufferi(b, AL_CHANNELS, &channels);
    alGetBufferi(b, AL_FREQUENCY, &frequency);
    // Also guards the divisions below: bits under 8 would make bits / 8 zero.
    if (alGetError() != AL_NO_ERROR || channels < 1 || bits < 8 || frequency < 1)
        return -1.0f;
    // Bytes over channels over bytes per sample, then over the rate: 176400 bytes of 16-bit stereo
    // are 44100 samples, which is 1 second at 44100 Hz.
    s->length = float(size / channels / (bits / 8)) / float(frequency);
    return s->length;
}

// On a sound this sets where later plays start; on a voice it moves the playback itself. Negative
// times are taken as 0.
void Audio_SoundSetTrackPosition(int32_t id, float seconds)
{
    if (!Audio_On())
        return;
    seconds = std::max(seconds, 0.0f);
    if (Audio_IsQueueId(id)) {
        std::printf("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (id < kVoiceIdBase) {
        CSound* s = Audio_GetSound(id);
        // A time at or past the end is ignored and the earlier start offset stays.
        if (s && seconds < Audio_SoundLength(id))
            s->startOffset = seconds;
        return;
    }
    CAudioVoice* v = Audio_FindVoice(id);
    CSound* s = v ? Audio_GetSound(v->soundId) : nullptr;
    if (!s)
        return;
    // A stream's source holds just a few decoded blocks, so the seek is left to the stream player
    // instead of the AL offset.
    if (s->IsStreamed()) {
        if (g_AudioStreamLink.setPosition)
            g_AudioStreamLink.setPosition(v, seconds);
        return;
    }
    if (!Voice_IsPlaying(v))
        return;
    alGetError();
    alSourcef(Voice_Source(v), AL_SEC_OFFSET, seconds);
    int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        std::printf("OpenAL error: %d (%s)\n", error, "Set track position failed");
}

// A sound id gives its start offset, not the position of any voice playing it; pass a voice id for
// that. A queue id uses its first voice that is not stopping.
float Audio_GetTrackPos(int32_t id)
{
    if (!Audio_On())
        return 0.0f;
    CAudioVoice* v = nullptr;
    if (Audio_IsQueueId(id)) {
        for (CAudioVoice* candidate : g_Audio.voices)
            if (candidate->soundId == id && candidate->stopping == 0) {
                v = candidate;
                break;
            }
    } else if (id >= kVoiceIdBase) {
        v = Audio_FindVoice(id);
    } else {
        CSound* s = Audio_GetSound(id);
        return s ? s->startOffset : 0.0f;
    }
    CSound* s = v ? Audio_GetSound(v->soundId) : nullptr;
    if (!s)
        return 0.0f;
    if (s->IsStreamed())
        return StreamedPosition(v, s);
    float seconds = 0.0f;
    alGetSourcef(Voice_Source(v), AL_SEC_OFFSET, &seconds);
    return seconds;
}

bool Audio_IsPlaying(int32_t id)
{
    if (!Audio_On())
        return false;
    if (id >= kVoiceIdBase)
        return Voice_IsPlaying(Audio_FindVoice(id));
    for (CAudioVoice* v : g_Audio.voices)
        if (v->soundId == id && Voice_IsPlaying(v))
            return true;
    return false;
}

bool Audio_IsPaused(int32_t id)
{
    if (!Audio_On())
        return false;
    // A streamed voice is judged by the player's own pause state when that hook is connected,
    // others by their AL source. Without a source the state stays 0, which is not paused.
    auto paused = [](const CAudioVoice* v) {
        if (v->streamed && g_AudioStreamLink.paused)
            return g_AudioStreamLink.paused(v);
        int32_t state = 0;
        if (uint32_t s = Voice_Source(v))
            alGetSourcei(s, AL_SOURCE_STATE, &state);
        return state == AL_PAUSED;
    };
    if (id >= kVoiceIdBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v && paused(v);
    }
    // One paused voice is enough, even if others of the same sound are playing.
    for (CAudioVoice* v : g_Audio.voices)
        if (v->soundId == id && v->active && !v->stopPending && paused(v))
            return true;
    return false;
}

// For a voice id this means that it is still playing; for a sound id, that its table slot is
// filled.
bool Audio_Exists(int32_t id)
{
    if (g_Audio.noAudio)
        return false;
    if (id >= kVoiceIdBase)
        return Voice_IsPlaying(Audio_FindVoice(id));
    // Every id of the play-queue and stream ranges counts, whether or not it names one; buffer
    // sounds never do.
    if (id >= kQueueBase)
        return true;
    return id >= 0 && id < int32_t(g_Sounds.size()) && g_Sounds[size_t(id)];
}

// 1 for a sound streamed from a file and 0 for the rest, including compressed sounds held in
// memory. Voice ids give -1.
int32_t Audio_GetType(int32_t id)
{
    if (g_Audio.noAudio)
        return -1;
    CSound* s = id < kVoiceIdBase ? Audio_GetSound(id) : nullptr;
    if (!s)
        return -1;
    return s->streamsFromFile ? 1 : 0;
}

// Sound ids are answered even when the engine is off; a voice id needs the engine on and a voice
// that can still be found.
const char* Audio_GetName(int32_t id)
{
    if (id >= kVoiceIdBase) {
        CAudioVoice* v = Audio_On() ? Audio_FindVoice(id) : nullptr;
        if (!v)
            return "<undefined>";
        id = v->soundId;
    }
    return Audio_SoundName(id);
}
