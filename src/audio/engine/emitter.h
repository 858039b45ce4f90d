// Emitters (positioned sound sources scripts move), the one listener, the falloff model and
// listener masks, and the plays on an emitter or at a position.
#pragma once

#include <cstdint>
#include <vector>

struct CAudioVoice;

// Emitters are pooled: Audio_EmitterFree clears active and keeps the record, and
// Audio_EmitterCreate resets and reuses it. Hence an index can come to stand for a different
// emitter after a free.
struct CAudioEmitter
{
    // Stored by the setters and sent to the voices' sources on the next Audio_Tick, or at once for
    // a sound being started.
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    uint8_t active = 0;
    // Falloff and pitch changes go straight to voices already playing as well as to later ones.
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    // Emitter_Reset replaces this with the default listener mask. Voices take a copy when they
    // join.
    int32_t listenerMask = 1;
    std::vector<CAudioVoice*> voices; // references; null slots allowed
};

// Setters fill in this record and Listener_Apply sends it on each tick. The gain is the exception:
// Audio_SetMasterGain sends it itself.
struct CAudioListener
{
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float lookX = 0, lookY = 0, lookZ = -1;
    float upX = 0, upY = 0, upZ = 1;
    float gain = 1.0f;
};

// Links both sides: the emitter's slot refers to the voice and the voice's emitter field points
// back.
void Emitter_AddVoice(CAudioEmitter* emitter, CAudioVoice* voice);
void Emitter_RemoveVoice(CAudioEmitter* emitter, CAudioVoice* voice);
void Emitter_Reset(CAudioEmitter* emitter);
// Sends the listener to the AL engine when it has a current context.
void Listener_Apply(const CAudioListener* listener);
// The AL distance model of a falloff model, -1 (with a message) outside 0..6.
int32_t Audio_MappedFalloff(int32_t model, bool printUnknown);

// Returns the emitter's index, or -1 when the engine is off. Most setters ignore an index that
// names no emitter.
int32_t Audio_EmitterCreate();
void Audio_EmitterFree(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterSetPosition(int32_t emitter, float x, float y, float z);
void Audio_EmitterSetVelocity(int32_t emitter, float vx, float vy, float vz);
void Audio_EmitterGetPosition(int32_t emitter, float* x, float* y, float* z);
void Audio_EmitterGetVelocity(int32_t emitter, float* vx, float* vy, float* vz);
void Audio_EmitterSetGain(int32_t emitter, float gain);
float Audio_EmitterGetGain(int32_t emitter);
void Audio_EmitterSetPitch(int32_t emitter, float pitch);
float Audio_EmitterGetPitch(int32_t emitter);
void Audio_EmitterSetFalloff(int32_t emitter, float reference, float maximum, float factor);
void Audio_EmitterGetFalloff(int32_t emitter, float* reference, float* maximum, float* factor);
int32_t Audio_EmitterGetListenerMask(int32_t emitter);
void Audio_EmitterSetListenerMask(int32_t emitter, int32_t mask);
// Returns the new voice's id, or -1 when the engine is off, the emitter or sound is unusable, or
// no voice can be had.
int32_t Audio_PlaySound(int32_t emitter, int32_t id, int32_t loop, float priority);
// Plays without an emitter, so the position and falloff given here are not moved along by the
// emitter update.
int32_t Audio_PlaySoundAt(int32_t id, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority);
void Audio_FalloffSetModel(int32_t model);
void Audio_ListenerSetPosition(int32_t listener, float x, float y, float z);
void Audio_ListenerSetVelocity(int32_t listener, float vx, float vy, float vz);
void Audio_ListenerSetOrientation(int32_t listener, float lx, float ly, float lz, float ux, float uy, float uz);
// Builds a new map on each call and returns its id, or -1 for an index other than 0.
int32_t Audio_ListenerGetData(int32_t listener);
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);
int32_t Audio_GetListenerInfo(int32_t listener);
int32_t Audio_GetListenerCount();
int32_t Audio_GetListenerMask();
void Audio_SetListenerMask(int32_t mask);
// For voices, not sounds: ids below kVoiceIdBase read as 1 and are ignored when setting.
int32_t Audio_SoundGetListenerMask(int32_t voiceId);
void Audio_SoundSetListenerMask(int32_t voiceId, int32_t mask);
