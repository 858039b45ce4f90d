// The legacy sound interface: one record per sound of the SOND chunk (or added at run time
// from a file), loaded into the legacy back end on first use into a slot of its own, and the
// operations the legacy built-ins call. Records and their texts are owned by the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameChunk;
struct HardwareSound;

struct CLegacySound {
    int32_t kind = -1;
    std::string extension;
    std::string fileName;
    std::vector<uint8_t> data;   // the whole file, for sounds read at run time
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t hardwareId = -1;
    const uint8_t* waveData = nullptr;   // {u32 length, bytes} inside the game file
    int32_t waveIndex = 0;
};

// SOND and AUDO for the legacy interface (false with the reason for data outside the file).
bool Sound_Init(const GameChunk& chunk);
bool Wave_Init(const GameChunk& chunk);
// Empties the legacy table (before the second pass, and at shut-down).
void Sound_Free();
// The back end, an empty slot table and the engine's start.
void Sound_Prepare();
// Loads the sounds marked preload; true.
bool Sound_PrepareSounds();

int32_t Sound_Number();
bool Sound_Exists(int32_t index);
const char* Sound_Name(int32_t index);
int32_t Sound_Find(const char* name);
CLegacySound* Sound_Data(int32_t index);
int32_t Sound_Add(const char* fileName, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);

int32_t LegacySound_GetSoundId(CLegacySound* sound);
void LegacySound_Discard(CLegacySound* sound);
void LegacySound_LoadHardware(CLegacySound* sound);

void Sound_Play(const char* fileName, int32_t hardwareId, bool loop);
void Sound_Stop(const char* fileName, int32_t hardwareId);
bool Sound_IsPlaying(const char* fileName, int32_t hardwareId);
void Sound_StopAll();
void Sound_SetVolume(int32_t hardwareId, double volume, int32_t milliseconds);
void Sound_SetGlobalVolume(float volume);

// The slot table of the back end.
int32_t LegacySlots_Count();
HardwareSound* LegacySlot_Sound(int32_t slot);
// Frees every slot's hardware sound and empties the table.
void LegacySlots_Clear();
