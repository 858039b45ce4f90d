// What the loader and the start-up need of the sound layer, which is built above the game
// world: the readers of the sound chunks for either audio system, the reset of the sound
// tables, the preparation step and the start and end of the sound back end. The sound layer
// installs the link at start-up; until it does, the sound chunks are skipped.
#pragma once

#include <cstdint>

struct GameChunk;

struct SoundLink {
    bool (*readLegacySounds)(const GameChunk& chunk);   // SOND, new audio off
    bool (*readAudioSounds)(const GameChunk& chunk);    // SOND, new audio on
    bool (*readAudioGroups)(const GameChunk& chunk);    // AGRP, new audio only
    bool (*readLegacyWaves)(const GameChunk& chunk);    // AUDO, new audio off
    bool (*readAudioWaves)(const GameChunk& chunk);     // AUDO, new audio on (group 0)
    void (*freeSounds)();                               // before the second pass
    bool (*prepare)();                                  // the "Sound_Prepare()" step
    void (*init)();                                     // subsystem start
    void (*quit)();                                     // shut-down: the back end ...
    void (*shutdown)();                                 // ... then the legacy table
    // The names of the "resource" object: the legacy table's sounds, then the engine's.
    int32_t (*legacyCount)();
    bool (*legacyExists)(int32_t index);
    const char* (*legacyName)(int32_t index);
    int32_t (*audioCount)();
    bool (*audioExists)(int32_t index);
    const char* (*audioName)(int32_t index);
};
extern SoundLink g_SoundLink;
