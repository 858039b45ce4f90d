// Recording: capture devices listed by name, recorders that capture 16-bit mono samples at
// 16000 Hz, and the tick that hands waiting samples to the game in new buffers through audio
// recording events.
#pragma once

#include <cstdint>

int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
// Posts the samples of every recorder that has more than a tenth of a second waiting.
void Audio_RecorderTick();
// Closes every recorder (engine shut-down) and forgets the device names.
void Audio_QuitRecorders();
