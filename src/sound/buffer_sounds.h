// Sounds made from script data: buffer sounds (the bytes of a binary buffer, played in place:
// what the game writes there afterwards is heard) and play queues (buffer sounds queued one
// after another on one voice, each finished one reported by an audio playback event).
#pragma once

#include <cstdint>

struct CAudioVoice;

constexpr int32_t kBufferU8 = 1;
constexpr int32_t kBufferS16 = 4;

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
bool Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels);
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
bool Audio_FreePlayQueue(int32_t queue);
// Reports (and frees) the buffers the voice's source has finished.
void Audio_ProcessQueue(CAudioVoice* voice, int32_t queueId, int32_t shutdown);
