// Emitters, the listener, the falloff model, listener masks and the positional plays.
#include <algorithm>
#include <cstdio>

#include "audio/al/al_objects.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "data/ds_native.h"

using namespace ale;

namespace {

// Finds the record whether or not it is active, so most setters and getters still work on a freed
// emitter. The result may also be null inside the range, because the table grows with empty slots.
CAudioEmitter* Get(int32_t index)
{
    if (!Audio_On() || index < 0 || index >= int32_t(g_Audio.emitters.size()))
        return nullptr;
    return g_Audio.emitters[size_t(index)];
}

CAudioEmitter* GetActive(int32_t index)
{
    CAudioEmitter* e = Get(index);
    return e && e->active ? e : nullptr;
}

// Index 0 is the one listener, and it is null until Audio_Init has made it.
CAudioListener* Listener(int32_t index) { return index == 0 ? g_Audio.listener : nullptr; }

// The message is used as the printf format and needs one %d for the error code. Reading the error
// also clears it, so a message covers the AL calls made since the previous check.
void PrintError(const char* message)
{
    int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        std::printf(message, error);
}

// With no group hook connected, sounds count as loaded.
bool GroupLoaded(const CSound* sound)
{
    return !g_AudioLink.groupLoaded || g_AudioLink.groupLoaded(sound->audioGroup);
}

} // namespace

// Takes the first slot that is empty or holds an inactive voice, and grows the list if there is
// none. A voice that is not active when added can lose its slot to the next one, so
// Audio_PlaySound calls Voice_Start first.
void Emitter_AddVoice(CAudioEmitter* e, CAudioVoice* voice)
{
    voice->emitter = e;
    voice->listenerMask = e->listenerMask;
    for (CAudioVoice*& slot : e->voices)
        if (!slot || !slot->active) {
            slot = voice;
            return;
        }
    e->voices.push_back(voice);
}

// Nulls the slot rather than erasing it, because Audio_Tick and Audio_EmitterFree stop voices
// while walking this same list and an erase would break their loops. A voice that is not on the
// list is left unchanged.
void Emitter_RemoveVoice(CAudioEmitter* e, CAudioVoice* voice)
{
    for (CAudioVoice*& slot : e->voices)
        if (slot == voice) {
            slot = nullptr;
            voice->emitter = nullptr;
            return;
        }
}

// Returns the fields to their defaults while keeping the memory of the voice list: the vector is
// swapped out, emptied and swapped back in. The new emitter then has no voices but need not
// allocate again.
void Emitter_Reset(CAudioEmitter* e)
{
    std::vector<CAudioVoice*> voices;
    voices.swap(e->voices);
    *e = CAudioEmitter{};
    voices.clear();
    e->voices.swap(voices);
    // Comes after the assignment above, which would otherwise put the mask back to 1.
    e->listenerMask = g_Audio.defaultListenerMask;
}

// Position, velocity and orientation are checked separately so that the printed message names the
// call that failed. The gain is not sent from here.
void Listener_Apply(const CAudioListener* l)
{
    if (!alcGetCurrentContext())
        return;
    alListener3f(AL_POSITION, l->x, l->y, l->z);
    PrintError("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, l->vx, l->vy, l->vz);
    PrintError("Error setting listener velocity %d\n");
    // AL takes the orientation as six floats, the look direction first and the up direction after
    // it.
    const float orientation[6] = {l->lookX, l->lookY, l->lookZ, l->upX, l->upY, l->upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    PrintError("Error setting listener orientation %d\n");
}

int32_t Audio_MappedFalloff(int32_t model, bool printUnknown)
{
    // Indexed by the model number: 0 turns distance attenuation off, 2 is inverse distance clamped
    // and 5 is the exponent model.
    static const int32_t kModels[7] = {AL_NONE,
                                       AL_INVERSE_DISTANCE,
                                       AL_INVERSE_DISTANCE_CLAMPED,
                                       AL_LINEAR_DISTANCE,
                                       AL_LINEAR_DISTANCE_CLAMPED,
                                       AL_EXPONENT_DISTANCE,
                                       AL_EXPONENT_DISTANCE_CLAMPED};
    if (model >= 0 && model <= 6)
        return kModels[model];
    if (printUnknown)
        std::printf("Audio falloff is an unknown model\n");
    return -1;
}

// Reuses the lowest free index before growing the table, so indices stay small and are handed out
// again after a free.
int32_t Audio_EmitterCreate()
{
    if (!Audio_On())
        return -1;
    for (size_t i = 0; i < g_Audio.emitters.size(); ++i) {
        CAudioEmitter*& slot = g_Audio.emitters[i];
        // The slot is a reference, so the new record lands in the table. It starts inactive and
        // therefore passes the test just below.
        if (!slot)
            slot = new CAudioEmitter;
        if (!slot->active) {
            Emitter_Reset(slot);
            slot->active = 1;
            return int32_t(i);
        }
    }
    // The table grows by 8 when no slot is free: with 8 emitters in use, the new one gets index 8,
    // and slots 9 to 15 stay null until later calls fill them.
    size_t index = g_Audio.emitters.size();
    g_Audio.emitters.resize(index + 8, nullptr);
    CAudioEmitter* e = g_Audio.emitters[index] = new CAudioEmitter;
    Emitter_Reset(e);
    e->active = 1;
    return int32_t(index);
}

// Stops the emitter's voices and marks the record as free, but does not delete it; Audio_Quit does
// that. Freeing an inactive emitter does nothing.
void Audio_EmitterFree(int32_t index)
{
    CAudioEmitter* e = GetActive(index);
    if (!e)
        return;
    // Voices that are already stopping, or that have no source, are passed over so that they are
    // not stopped a second time.
    for (CAudioVoice* v : e->voices)
        if (v && v->active && !v->stopping && v->source >= 0)
            Audio_StopSound(v->voiceId);
    e->active = 0;
}

bool Audio_EmitterExists(int32_t index) { return GetActive(index) != nullptr; }

// Just stores the values. Playing voices follow at the next Audio_Tick, provided the emitter is
// active.
void Audio_EmitterSetPosition(int32_t index, float x, float y, float z)
{
    if (CAudioEmitter* e = Get(index)) {
        e->x = x;
        e->y = y;
        e->z = z;
    }
}

void Audio_EmitterSetVelocity(int32_t index, float vx, float vy, float vz)
{
    if (CAudioEmitter* e = Get(index)) {
        e->vx = vx;
        e->vy = vy;
        e->vz = vz;
    }
}

// The three pointers are written without a test, so they must be valid; an unknown emitter gives
// zeros.
void Audio_EmitterGetPosition(int32_t index, float* x, float* y, float* z)
{
    CAudioEmitter* e = Get(index);
    *x = e ? e->x : 0;
    *y = e ? e->y : 0;
    *z = e ? e->z : 0;
}

void Audio_EmitterGetVelocity(int32_t index, float* vx, float* vy, float* vz)
{
    CAudioEmitter* e = Get(index);
    *vx = e ? e->vx : 0;
    *vy = e ? e->vy : 0;
    *vz = e ? e->vz : 0;
}

// A negative gain is ignored, and so is NaN, since the comparison is false for it. Audio_PlaySound
// multiplies this gain by the sound's.
void Audio_EmitterSetGain(int32_t index, float gain)
{
    CAudioEmitter* e = Get(index);
    if (e && gain >= 0.0f)
        e->gain = gain;
}

float Audio_EmitterGetGain(int32_t index)
{
    CAudioEmitter* e = Get(index);
    return e ? e->gain : 0.0f;
}

void Audio_EmitterSetPitch(int32_t index, float pitch)
{
    CAudioEmitter* e = Get(index);
    // Written as a negated comparison so that NaN is turned away along with negative values.
    if (!e || !(pitch >= 0.0f))
        return;
    e->pitch = pitch;
    for (CAudioVoice* v : e->voices) {
        if (!v || !v->active || v->stopping || v->source < 0)
            continue;
        // The source gets the product of both pitches: a sound at 1.5 on an emitter at 2 plays at
        // 3.
        if (CSound* sound = Audio_GetSound(v->soundId))
            alSourcef(Voice_Source(v), AL_PITCH, sound->pitch * pitch);
    }
}

float Audio_EmitterGetPitch(int32_t index)
{
    CAudioEmitter* e = Get(index);
    return e ? e->pitch : 1.0f;
}

// Stores the falloff for sounds started later and sends it to the voices now playing, as
// Audio_Tick does not refresh these values.
void Audio_EmitterSetFalloff(int32_t index, float reference, float maximum, float factor)
{
    CAudioEmitter* e = Get(index);
    if (!e)
        return;
    e->falloffReference = reference;
    e->falloffMaximum = maximum;
    e->falloffFactor = factor;
    for (CAudioVoice* v : e->voices) {
        if (!Voice_IsPlaying(v))
            continue;
        uint32_t s = Voice_Source(v);
        alSourcef(s, AL_MAX_DISTANCE, maximum);
        alSourcef(s, AL_REFERENCE_DISTANCE, reference);
        alSourcef(s, AL_ROLLOFF_FACTOR, factor);
        if (alGetError() != AL_NO_ERROR)
            std::printf("Error updating emitter\n");
    }
}

void Audio_EmitterGetFalloff(int32_t index, float* reference, float* maximum, float* factor)
{
    CAudioEmitter* e = Get(index);
    *reference = e ? e->falloffReference : 0;
    *maximum = e ? e->falloffMaximum : 0;
    *factor = e ? e->falloffFactor : 0;
}

// An unknown emitter reads as 1, the same mask a new record starts with.
int32_t Audio_EmitterGetListenerMask(int32_t index)
{
    CAudioEmitter* e = Get(index);
    return e ? e->listenerMask : 1;
}

// Voices copied the mask when they joined, so this reaches those added from now on.
// Audio_SoundSetListenerMask changes a voice that is already playing.
void Audio_EmitterSetListenerMask(int32_t index, int32_t mask)
{
    if (CAudioEmitter* e = Get(index))
        e->listenerMask = mask;
}

// Checks the emitter, sound and audio group before asking for a voice, so a refused play does not
// take one. The source is set up completely before Sound_Play starts it.
int32_t Audio_PlaySound(int32_t index, int32_t id, int32_t loop, float priority)
{
    if (!Audio_On())
        return -1;
    // Reports and clears an error left by earlier calls, so it is not blamed on this play.
    PrintError("Error prior to playing sample 2 %d\n");
    if (index < 0 || index >= int32_t(g_Audio.emitters.size()))
        return -1;
    CAudioEmitter* e = g_Audio.emitters[size_t(index)];
    if (!e || !e->active) {
        std::printf("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", index);
        return -1;
    }
    CSound* sound = Audio_GetSound(id);
    if (!sound) {
        std::printf("Error: no sound exists for soundid %d\n", id);
        return -1;
    }
    if (!GroupLoaded(sound)) {
        std::printf("%s: Audio Group %d is not loaded\n", Audio_SoundName(id), sound->audioGroup);
        return -1;
    }
    // Allocation can fail, for which the priority is passed along; nothing has been changed on the
    // emitter yet.
    CAudioVoice* voice = Audio_AllocVoice(id, priority);
    if (!voice)
        return -1;
    Voice_Start(voice, id, loop, priority);
    Emitter_AddVoice(e, voice);
    PrintError("Error prior to playing sample %d\n");
    uint32_t s = Voice_Source(voice);
    // Sources are pooled and keep their settings from the last play, so the position, falloff,
    // gain and pitch are all written again. Relative 0 makes the position one in the world, not an
    // offset from the listener.
    alSourcei(s, AL_SOURCE_RELATIVE, 0);
    alSourcef(s, AL_MAX_DISTANCE, e->falloffMaximum);
    alSourcei(s, AL_DISTANCE_MODEL, Audio_MappedFalloff(g_Audio.falloffModel, true));
    alSourcef(s, AL_GAIN, sound->gain * e->gain);
    alSourcef(s, AL_PITCH, sound->pitch * e->pitch);
    alSourcef(s, AL_REFERENCE_DISTANCE, e->falloffReference);
    alSourcef(s, AL_ROLLOFF_FACTOR, e->falloffFactor);
    alSource3f(s, AL_POSITION, e->x, e->y, e->z);
    alSource3f(s, AL_VELOCITY, e->vx, e->vy, e->vz);
    // A sound that cannot start leaves the voice free and off the emitter; its id is answered.
    if (!Sound_Play(sound, voice))
        Emitter_RemoveVoice(e, voice);
    PrintError("Error playing sample %d\n");
    return voice->voiceId;
}

// Like Audio_PlaySound, but the position and falloff come from the caller and the voice joins no
// emitter, so later emitter changes do not affect it.
int32_t Audio_PlaySoundAt(int32_t id, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority)
{
    if (!Audio_On())
        return -1;
    CSound* sound = Audio_GetSound(id);
    if (!sound) {
        std::printf("Error: no sound exists for soundid %d\n", id);
        return -1;
    }
    if (!GroupLoaded(sound)) {
        std::printf("%s: Audio Group %d is not loaded\n", Audio_SoundName(id), sound->audioGroup);
        return -1;
    }
    CAudioVoice* voice = Audio_AllocVoice(id, priority);
    if (!voice)
        return -1;
    Voice_Start(voice, id, loop, priority);
    if (alGetError() != AL_NO_ERROR)
        std::printf("Error prior to playing sample\n");
    uint32_t s = Voice_Source(voice);
    alSourcei(s, AL_SOURCE_RELATIVE, 0);
    alSourcef(s, AL_GAIN, sound->gain);
    alSourcef(s, AL_PITCH, sound->pitch);
    if (alGetError() != AL_NO_ERROR)
        std::printf("Error setting sample buffer\n");
    alSourcef(s, AL_MAX_DISTANCE, maximum);
    alSourcei(s, AL_DISTANCE_MODEL, Audio_MappedFalloff(g_Audio.falloffModel, true));
    if (alGetError() != AL_NO_ERROR)
        std::printf("Error playing sample\n");
    alSourcef(s, AL_REFERENCE_DISTANCE, reference);
    alSourcef(s, AL_ROLLOFF_FACTOR, factor);
    alSource3f(s, AL_POSITION, x, y, z);
    // Clears any velocity the source had from an earlier play on a moving emitter.
    alSource3f(s, AL_VELOCITY, 0, 0, 0);
    if (alGetError() != AL_NO_ERROR)
        std::printf("Error updating sample position\n");
    Sound_Play(sound, voice);
    return voice->voiceId;
}

// Sets the model for the AL context and records it for the plays that follow, which write it to
// their own source. Sources already playing are not rewritten here.
void Audio_FalloffSetModel(int32_t model)
{
    if (g_Audio.noAudio)
        return;
    g_Audio.falloffModel = model;
    if (model >= 0 && model <= 6)
        alDistanceModel(Audio_MappedFalloff(model, false));
    else
        std::printf("Attempting to set audio falloff to unknown model\n");
}

// Stored until the next Audio_Tick sends it through Listener_Apply; the velocity and orientation
// setters work the same way.
void Audio_ListenerSetPosition(int32_t index, float x, float y, float z)
{
    if (CAudioListener* l = Listener(index)) {
        l->x = x;
        l->y = y;
        l->z = z;
    }
}

void Audio_ListenerSetVelocity(int32_t index, float vx, float vy, float vz)
{
    if (CAudioListener* l = Listener(index)) {
        l->vx = vx;
        l->vy = vy;
        l->vz = vz;
    }
}

void Audio_ListenerSetOrientation(int32_t index, float lx, float ly, float lz, float ux, float uy, float uz)
{
    if (CAudioListener* l = Listener(index)) {
        l->lookX = lx;
        l->lookY = ly;
        l->lookZ = lz;
        l->upX = ux;
        l->upY = uy;
        l->upZ = uz;
    }
}

int32_t Audio_ListenerGetData(int32_t index)
{
    CAudioListener* l = Listener(index);
    if (!l)
        return -1;
    // Each entry is a key, a number and a string, with a null string where the number is the
    // value. The leading 12 has to match the number of entries.
    return DsMap_CreateWithPairsOrEnd(12, "x", double(l->x), nullptr, "y", double(l->y), nullptr, "z", double(l->z),
                                      nullptr, "vx", double(l->vx), nullptr, "vy", double(l->vy), nullptr, "vz",
                                      double(l->vz), nullptr, "lookat_x", double(l->lookX), nullptr, "lookat_y",
                                      double(l->lookY), nullptr, "lookat_z", double(l->lookZ), nullptr, "up_x",
                                      double(l->upX), nullptr, "up_y", double(l->upY), nullptr, "up_z", double(l->upZ),
                                      nullptr);
}

void Audio_SetMasterGain(int32_t index, float gain)
{
    CAudioListener* l = Listener(index);
    if (!l)
        return;
    // Negative gains become 0. The value is sent right here because Listener_Apply leaves the gain
    // out.
    l->gain = std::max(gain, 0.0f);
    alListenerf(AL_GAIN, l->gain);
}

float Audio_GetMasterGain(int32_t index)
{
    CAudioListener* l = Listener(index);
    return l ? l->gain : 0.0f;
}

int32_t Audio_GetListenerInfo(int32_t index)
{
    if (!Listener(index))
        return -1;
    // The name is a string entry, so its number is just a filler; mask and index are numbers.
    return DsMap_CreateWithPairsOrEnd(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

int32_t Audio_GetListenerCount() { return 1; }

int32_t Audio_GetListenerMask() { return g_Audio.defaultListenerMask; }

// Affects emitters created from now on, which take this mask in Emitter_Reset. Existing emitters
// and voices keep theirs.
void Audio_SetListenerMask(int32_t mask)
{
    if (Audio_On())
        g_Audio.defaultListenerMask = mask;
}

int32_t Audio_SoundGetListenerMask(int32_t voiceId)
{
    if (!Audio_On() || voiceId < kVoiceIdBase)
        return 1;
    CAudioVoice* v = Audio_FindVoice(voiceId);
    return v ? v->listenerMask : 1;
}

// Updates both the voice's record and its AL source, so the change takes effect on a playing
// voice.
void Audio_SoundSetListenerMask(int32_t voiceId, int32_t mask)
{
    if (!Audio_On() || voiceId < kVoiceIdBase)
        return;
    if (CAudioVoice* v = Audio_FindVoice(voiceId)) {
        v->listenerMask = mask;
        alSetSourceListenerMask(Voice_Source(v), uint32_t(mask));
    }
}
