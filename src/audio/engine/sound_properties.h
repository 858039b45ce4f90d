// What scripts read and change on a sound (every voice of it) or a voice (that voice only):
// gain and fades, pitch, length, track position and the state queries.
#pragma once

#include <cstdint>

struct CAudioVoice;

// Ticks a fade of `milliseconds` lasts at the game's frame rate.
int32_t Audio_FadeTicks(int32_t milliseconds);
// Where the frame rate comes from; null: the game timer or the room speed.
extern int32_t (*g_AudioFrameRate)();

void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds);
float Audio_SoundGetGain(int32_t id);
void Audio_SoundPitch(int32_t id, float pitch);
float Audio_SoundGetPitch(int32_t id);
float Audio_SoundLength(int32_t id);
void Audio_SoundSetTrackPosition(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
// By lookup: a sound, buffer sound, queue or stream that is there, or a playing voice.
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
const char* Audio_GetName(int32_t id);
void Audio_ApplySoundGain(int32_t soundId);
void Voice_SetGain(CAudioVoice* voice, float gain, int32_t milliseconds);
