// The game's sounds for the audio engine: reading the SOND, AGRP and AUDO chunks (and the AUDO
// chunk of a group file) with every offset checked against the file that holds it, preparing
// sounds for playing, the lookups by name, and the per-group stop and gain operations.
#pragma once

#include <cstddef>
#include <cstdint>

struct GameChunk;

// A file image the chunk's offsets are absolute in: the game file, or a group's file.
struct SoundFileImage {
    const uint8_t* base = nullptr;
    size_t size = 0;
};

// The text at an absolute offset when it starts and ends inside the image; null otherwise.
const char* SoundFile_Text(const SoundFileImage& file, uint32_t offset);

// The SOND chunk (true; false with the reason for an entry outside the file).
bool Audio_Load(const GameChunk& chunk);
// The AGRP chunk: one group per entry, named (false for a name outside the file).
bool AudioGroup_Load(const GameChunk& chunk);
// The AUDO payload of `length` bytes inside `file`: every sound of `group` takes its entry's
// data. False (with a reason in `why` when given) for an entry outside the file.
bool Audio_WAVs(const uint8_t* payload, uint64_t length, const SoundFileImage& file, int32_t group,
                const char** why);
// The game file's AUDO chunk (group 0).
bool Audio_ReadGameWAVs(const GameChunk& chunk);

// Frees the sound table and its names.
void Audio_FreeSoundTable();

// Prepares every sound of group 0 (after the groups have collected their sounds).
void Audio_Prepare();
// Prepares one sound of that group (CSound::Prepare).
void AudioSound_Prepare(int32_t soundId, int32_t group);
// The loader thread of a group prepares its sounds, counting each.
void Audio_PrepareGroup(int32_t group);
// Releases the sound's AL buffer and its hold on the group file (its group is unloading); false,
// with both kept, while a source still holds the buffer.
bool Sound_ReleaseBuffer(int32_t soundId);

// The last sound of exactly that name, -1 when none.
int32_t Audio_Find(const char* name);
int32_t Audio_SoundCount();
const char* Audio_SoundNameAt(int32_t index);

void Audio_GroupStopAll(int32_t group);
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
bool Audio_GroupIsSilent(int32_t group);
