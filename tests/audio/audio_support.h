// A test-driven AL engine: a null device whose thread never starts, so the test mixes block by
// block, and a current context on it. Also small sample fixtures.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/al/al_device.h"
#include "audio/al/al_objects.h"

struct DrivenEngine
{
    ale::ALCdevice_null device;
    ale::ALCcontext* context = nullptr;

    DrivenEngine();
    ~DrivenEngine();

    // Mixes one block of `frames` and advances the sources; answers the interleaved samples.
    std::vector<int16_t> Mix(int32_t frames, bool advance = true);
};

// `frames` mono 16-bit frames of a sine of `hz` at `level` (0..1) sampled at `rate`.
std::vector<int16_t> SineMono16(int32_t frames, double hz, double level, int32_t rate);

// A buffer over the samples (which must outlive it), played by a new source; answers the source.
uint32_t PlayBuffer(const std::vector<int16_t>& samples, int32_t format, int32_t rate, bool looping = false,
                    uint32_t* bufferOut = nullptr);

// The bytes of a file of tests/games/sounds/.
std::vector<uint8_t> ReadSoundFile(const char* name);

struct CSound;

// The newer audio engine started over a driven engine, as a game with the newer audio
// system would start it; shut down again at the end.
struct EngineFixture
{
    DrivenEngine al;
    std::vector<std::vector<int16_t>> samples; // the sounds' memory

    EngineFixture();
    ~EngineFixture();

    // A plain sound of the sound table over mono 16-bit samples; answers its sound id.
    int32_t AddSound(std::vector<int16_t> data, int32_t rate = 48000, int32_t format = 0x1101);
    // A compressed sound (decoded while it plays) over an Ogg file of tests/games/sounds/.
    int32_t AddCompressed(const char* name, float gain = 1.0f);
    std::vector<std::vector<uint8_t>> oggs; // their bytes
    // One engine tick followed by one mixed block of `frames`.
    std::vector<int16_t> TickAndMix(int32_t frames = 800);
};

// The AL state of a voice's source.
int32_t VoiceSourceState(int32_t voiceId);
