// Achievement and score reports: the queue of reports the device's service has not taken yet,
// kept across runs in the save-area file "playerachievementcache.dat", and the built-ins that
// report, show screens and use a social game network. The service is unavailable here, so the
// built-ins check their arguments and do nothing, and the cache is carried through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One queued report: kind 1 a score (value read as int32), 2 and 3 achievements (value read
// as a float); the value's 32 bits are kept as they came.
struct AchievementReport {
    int32_t kind = 0;
    std::string name;
    uint32_t value = 0;
};

constexpr int32_t kAchievementQueueMax = 2049;
constexpr int32_t kAchievementRetryFrames = 600;

// The answer of the platform's service to the report sent last.
enum class AchievementAnswer { Taken, Failed };

void Achievement_SetAvailable(bool available);
bool Achievement_Available();
// Empties the queue and its processing state (the registrar's first step).
void Achievement_ResetQueue();
// Reads the cache file into an empty queue; saves once when anything was read.
void Achievement_LoadCache();
// Writes the whole queue as the cache file; an empty queue writes nothing.
void Achievement_SaveCache();
// For the platform's service code (main thread): appends unless the queue is full, then saves.
// The first form loads the cache first when it has not been loaded.
void Achievement_Queue(int32_t kind, const char* name, uint32_t value);
void Achievement_QueueNoLoad(int32_t kind, const char* name, uint32_t value);
// Once per frame: sends the oldest report, waits for its answer, retries a failed one later.
void Achievement_ProcessQueue();
// The service's answer to the report being sent.
void Achievement_Answer(AchievementAnswer answer);
// The queue, oldest first (a copy, for tests and checks).
std::vector<AchievementReport> Achievement_Snapshot();
// The cache file's bytes for a queue, and the queue a file's bytes give (at most 2,049 records;
// a cut record ends the reading).
std::vector<uint8_t> Achievement_Encode(const std::vector<AchievementReport>& queue);
std::vector<AchievementReport> Achievement_Decode(const uint8_t* data, size_t size);

// The achievement family, then (registered later) the social-network dashboard family.
void Services_RegisterAchievements();
void Services_RegisterDashboard();
