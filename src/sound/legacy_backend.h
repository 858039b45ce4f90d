// The legacy sound back end: every loaded legacy sound is one AL buffer shared by four AL
// sources (up to four copies sound at once), volumes ramp over frames, and one piece of music
// (asked for as an mp3 or MIDI file, played from the Ogg Vorbis file of the same name) streams
// through the music player in two alternating 32 KB buffers.
#pragma once

#include <cstdint>
#include <string>

struct HardwareSound {
    uint32_t buffer = 0;
    uint32_t sources[4] = {};
    int32_t nextSource = 0;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int32_t rampFrames = 0;
};

struct SoundHardwareState {
    bool started = false;
    float masterVolume = 1.0f;
    std::string musicName;     // the music last asked for, empty when none
    float musicVolume = 1.0f;
    float musicStep = 0.0f;
    int32_t musicRampFrames = 0;
};
extern SoundHardwareState g_SoundHardware;

// The name the next loaded buffer is given (the legacy sound being loaded).
void SoundHardware_SetLoadingName(const char* name);

void SoundHardware_Init();
void SoundHardware_Quit();
// A new hardware sound over the WAV image (which must outlive it), or null.
HardwareSound* SoundHardware_Load(const uint8_t* image, int32_t length);
// Stops and deletes the sound's sources and buffer, then the record.
void SoundHardware_Free(HardwareSound* sound);
void SoundHardware_Play(HardwareSound* sound, bool loop);
void SoundHardware_Stop(HardwareSound* sound);
bool SoundHardware_Playing(HardwareSound* sound);
bool SoundHardware_Pause(HardwareSound* sound);
void SoundHardware_Resume(HardwareSound* sound);
void SoundHardware_SetMasterVolume(float volume);
// Ramps the sound's gain (null: the music's volume) to `volume` over `milliseconds`.
void SoundHardware_SetVolume(HardwareSound* sound, float volume, int32_t milliseconds);
void SoundHardware_PlayMP3(const char* name, bool loop);
void SoundHardware_PlayMIDI(const char* name, bool loop);
void SoundHardware_StopMusic();
void SoundHardware_PauseMP3();
void SoundHardware_ResumeMP3();
bool SoundHardware_PlayingMP3();
// The per-frame ramps and the music's refill, over the sounds of the legacy slot table.
void SoundHardware_Tick();

// The music player.
bool Music_Play(const char* name, bool loop);
void Music_Stop();
void Music_Pause();
void Music_Resume();
void Music_SetVolume(float gain);
bool Music_IsActive();
void Music_Tick();
void Music_Shutdown();
// The path the music player opens for a requested name.
std::string Music_Path(const char* name);
