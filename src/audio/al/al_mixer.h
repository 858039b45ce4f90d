// The AL engine's mixer: turns the current context's playing sources into one block of
// interleaved 16-bit output for a device, then moves the sources on by that block.
#pragma once

#include <atomic>
#include <cstdint>

namespace ale {

struct ALCdevice_struct;
struct ALCcontext;
struct ALsource;
struct ALbuffer;
struct ALmixParams;

// Clock time of the end of the latest mix step; 0 before the first.
extern std::atomic<int64_t> ALu_LastMixTime;

// Sizes the device's mixing buffers and its output block for blocks of `frames` (or the
// device's update size, whichever is more) in two channels, so that mixing allocates nothing.
// False when memory refused them; the mixer then tries again per block, and a block it cannot
// mix is silence, said once.
bool ALu_ReserveMixSpace(ALCdevice_struct* device, int32_t frames);
void ALu_MixData(ALCdevice_struct* device, void* output, int32_t frames);
void ALu_AdvanceSources(ALCdevice_struct* device, int32_t frames);
void ALu_CalcSourceParams(ALsource* source, ALCcontext* context, ALCdevice_struct* device, float gain,
                          ALmixParams* out);
// Resamples up to `frames` frames of the source into `scratch` (interleaved by source
// channel) without moving the source; answers the frames produced.
int32_t ALu_FetchSamples(float* scratch, int32_t frames, ALbuffer* buffer, ALsource* source,
                         ALCdevice_struct* device);
// Fixed-point step (1/16384 of a frame) of a buffer rate played at `pitch` on the device:
// at least 1 and capped, so a position never runs away.
int64_t ALu_Step(int32_t bufferFrequency, float pitch, int32_t deviceFrequency);

void ALu_InitPanning(ALCdevice_struct* device);
// Applies a "name=degrees, ..." speaker layout to the device's speakers (empty: nothing).
void ALu_ParseSpeakerLayout(ALCdevice_struct* device, const char* layout);

// The engine keeps no configuration store: both answer their default.
const char* ALu_GetConfigValue(const char* block, const char* name, const char* fallback);
int32_t ALu_GetConfigInt(const char* block, const char* name, int32_t fallback);

} // namespace ale
