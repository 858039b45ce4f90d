// The sound record every kind of sound shares (file sounds, buffer sounds, play queues,
// streams), the tables that hold them and the one rule that turns an id into a sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct CAudioVoice;

struct CSound
{
    char* fileName = nullptr; // owned
    float gain = 1.0f;
    float pitch = 1.0f;
    const uint8_t* audioData = nullptr;
    int32_t bufferIndex = 0;
    int32_t audioIndex = 0;
    int32_t alBuffer = -1; // 0 and -1: none
    float gainStep = 0.0f;
    int32_t fadeTicks = 0;
    uint8_t streamsFromFile = 0;
    uint8_t compressed = 0;
    uint8_t decodeAtLoad = 0;
    uint8_t destroyed = 0;
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    char* resolvedPath = nullptr; // owned
    float length = 0.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startOffset = 0.0f;
    int32_t audioGroup = 0;
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    CAudioVoice* queueVoice = nullptr;
    uint8_t isQueue = 0;
    uint8_t* pinnedBlock = nullptr; // buffer sounds: the binary buffer's memory their AL buffer plays

    bool IsStreamed() const { return streamsFromFile || compressed; }
};

// A sound's gain is read by sync-group threads while the game changes it: once the sound is in a
// table it is written only through Sound_SetGain, and those threads read it through Sound_Gain.
inline float Sound_Gain(const CSound* s)
{
    return std::atomic_ref<float>(const_cast<float&>(s->gain)).load(std::memory_order_relaxed);
}
inline void Sound_SetGain(CSound* s, float gain)
{
    std::atomic_ref<float>(s->gain).store(gain, std::memory_order_relaxed);
}

// Deletes the sound's AL buffer; false when a source still holds it, which then stays, and so
// must the memory it plays (the refusal is read here, not left for a later check).
bool Sound_DeleteBuffer(CSound* sound);
// Frees the sound's names and its AL buffer (when the engine still knows it), then the record;
// the memory a buffer sound plays is unpinned once its AL buffer has gone.
void Sound_Free(CSound* sound);

constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr int32_t kVoiceIdBase = 400000;

// The sound tables: sounds of the game's sound chunk (with their names), buffer sounds, play
// queues and streams. Slots may be null.
extern std::vector<CSound*> g_Sounds;
extern std::vector<char*> g_SoundNames;
extern std::vector<CSound*> g_BufferSounds;
extern std::vector<CSound*> g_PlayQueues;
extern std::vector<CSound*> g_Streams;

inline bool Audio_IsQueueId(int32_t id) { return id >= kQueueBase && id <= 299999; }

// The sound an id names, or null.
CSound* Audio_GetSound(int32_t id);
// The sound's name, "<undefined>" outside the sound table.
const char* Audio_SoundName(int32_t id);
