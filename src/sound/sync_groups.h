// Audio sync groups: several Ogg Vorbis sounds (streamed from files or compressed in memory)
// played in exact step. Each group has a thread of its own that decodes every member in 16 KB
// blocks from the same position of the group's timeline, mixes them with each member's gain
// (ramped over a block when it changes) into one 16-bit stream and queues that on the group's
// single AL source. A member below 0.01 gain is not decoded; it seeks back into step when it
// becomes audible.
#pragma once

#include <cstdint>

struct CSound;

constexpr int32_t kSyncGroupCapacity = 32;
constexpr int32_t kSyncBlockBytes = 16384;

int32_t Audio_CreateSyncGroup(bool looping);
void Audio_DestroySyncGroup(int32_t group);
// The sound's member index in the group (past the capacity too, where the sound is not added);
// -1 for an unknown sound, a plain one, one whose audio group is not loaded or whose file is
// missing; 0 when no group has that index.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
// Seconds played; -1 when no group has that index.
double Audio_SyncGroupGetTrackPos(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
// Selects the group the overlay shows (-1: none) and sets the overlay's flags (32 or 0).
void Audio_SyncGroupDebug(int32_t group);
// The overlay's lines of the selected group.
void Audio_SyncGroupDebugDraw();

// Prints the groups' messages and destroys the groups whose member failed to open (audio tick).
void SyncGroups_Tick();
// Ends every group's thread and frees the groups (engine shut-down).
void SyncGroups_Free();
// Whether a member of some group holds the sound (a destroyed stream waits for it).
bool SyncGroups_Hold(const CSound* sound);
// Whether a member of some group holds a sound of that audio group.
bool SyncGroups_HoldGroup(int32_t audioGroup);

// The group's AL source (tests watch it); 0 without the group.
uint32_t SyncGroup_Source(int32_t group);

// One block of the mixing: adds `count` samples of `in` into `out` with the gain ramped from
// g0 to g1 across the block, clipped to -32767 .. 32767.
void SyncGroup_MixInto(int16_t* out, const int16_t* in, int32_t count, float g0, float g1);

// A group's mixing without its thread and source, for the benchmark: members over the sounds
// (opened at once), then one block mixed per call from the next timeline position.
struct SyncMixer;
SyncMixer* SyncMixer_Open(CSound* const* sounds, int32_t count, bool looping);
void SyncMixer_MixBlock(SyncMixer* mixer, int16_t* out);
void SyncMixer_Close(SyncMixer* mixer);
