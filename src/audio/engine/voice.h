// The newer audio engine's state: voices (one playing instance of a sound on one AL source),
// the source pool, and the link through which the engine reaches the game-facing sound layer.
#pragma once

#include <cstdint>
#include <vector>

struct CSound;
struct CAudioEmitter;
struct CAudioListener;

struct CAudioVoice
{
    uint8_t loop = 0;
    uint8_t active = 0;
    int32_t stopping = 0; // 0, or the countdown of a fade-out stop
    uint8_t streamed = 0;
    uint8_t stopPending = 0;
    int32_t source = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int32_t fadeTicks = 0;
    int32_t syncGroup = -1;
    int32_t listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
};

struct AudioState
{
    bool newAudio = false;
    bool noAudio = false;
    bool suspended = false;
    std::vector<uint32_t> sourceNames;
    int32_t sourceCount = 128;
    int32_t voiceLimit = 127;
    std::vector<CAudioVoice*> voices; // the voice at position i uses source i
    int32_t nextVoiceId = 400001;
    int64_t tickTime = 0;
    int32_t defaultListenerMask = 1;
    int32_t falloffModel = 0;
    std::vector<CAudioEmitter*> emitters;
    CAudioListener* listener = nullptr;
};
extern AudioState g_Audio;

// What the engine calls in the game-facing sound layer (audio groups, play queues, recorders,
// sync groups, the legacy back end). Null members: nothing to do.
struct AudioLink
{
    bool (*groupLoaded)(int32_t group);
    void (*groupTick)();
    void (*processQueue)(CAudioVoice* voice, int32_t soundId, int32_t shutdown);
    void (*recorderTick)();
    void (*quitRecorders)();
    void (*freeGroups)();
    void (*legacyTick)();
    bool (*legacyExists)();
    // Whether a sync-group member still reads the sound (a destroyed stream waits for it).
    bool (*soundHeld)(const CSound* sound);
    // Ends every sync group (with the Ogg player's clear: channel count, shut-down).
    void (*freeSyncGroups)();
};
extern AudioLink g_AudioLink;

// The Ogg player's side of streamed voices. Null members: streamed sounds cannot play.
struct AudioStreamLink
{
    int32_t (*play)(CSound* sound, CAudioVoice* voice, bool loop, float offset, int32_t mask);
    void (*stop)(CAudioVoice* voice);
    void (*pause)(CAudioVoice* voice);
    void (*resume)(CAudioVoice* voice);
    // Whether the game has paused the voice's stream (a stream it paused before it started too).
    bool (*paused)(const CAudioVoice* voice);
    void (*setPosition)(CAudioVoice* voice, float seconds);
    void (*tick)();
    void (*clear)();
    void (*init)(int32_t threads, const uint32_t* sources, int32_t count);
};
extern AudioStreamLink g_AudioStreamLink;

// Audio is on for the operations scripts call: not "-noaudio" and the newer engine chosen.
inline bool Audio_On() { return !g_Audio.noAudio && g_Audio.newAudio; }

// Start-up, sources and shut-down.
void Audio_Init();
void Audio_CreateSources(int32_t count);
void Audio_SetChannelCount(int32_t count);
void Audio_Quit();

// Voices.
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
// Hands the voice to a new play of the sound: a new voice id, and nothing else of the sound it
// played before (a fade-out countdown would stop the new sound, a voice gain, fade or pitch
// would change it, an emitter would move it). Only the source and the Ogg player's hold on it
// (active, streamed, stop pending) stay, for the play itself to settle.
void Voice_Start(CAudioVoice* voice, int32_t soundId, int32_t loop, float priority);
// Plays the source for the listeners of mask: the context's play mask and the play within one
// hold of the context, so that no other thread's play stamps its own mask in between.
void Audio_PlaySource(uint32_t source, int32_t mask);
int32_t Audio_PlaySimpleSound(int32_t id, float priority, int32_t loop);
bool Sound_Play(CSound* sound, CAudioVoice* voice); // CSound::Play
void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Voice_Free(CAudioVoice* voice); // CAudioVoice::Free
void Voice_Pause(CAudioVoice* voice);
void Voice_Resume(CAudioVoice* voice);
bool Voice_IsPlaying(const CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
CAudioVoice* Audio_FindVoice(int32_t voiceId);
CAudioVoice* Audio_FindVoiceBySound(int32_t soundId);
// The AL source name of a voice, 0 without one.
uint32_t Voice_Source(const CAudioVoice* voice);
// Sound gain × voice gain × emitter gain.
float Voice_GainProduct(const CAudioVoice* voice);
bool Audio_System();
void Audio_Debug(bool flag);
void Audio_CheckALError(const char* context);

// The per-frame entry and the tick.
void SoundTick();
void Audio_Tick();
void Audio_Suspend();
void Audio_Resume();

// Sets the main loop's sound tick and stop-all; reads the audio switches of the command line
// and the game options.
void Audio_Install();
