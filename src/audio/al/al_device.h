// The AL engine's devices: where mixed blocks go (the system library's output or the engine's
// silent null device) and where recorded samples come from (capture into a ring buffer), with
// the device entry points of the interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/al/al_constants.h"

class CThread;
struct RingBuffer;

namespace ale {

struct ALCdevice_struct
{
    int32_t error = 0;
    int32_t format = AL_FORMAT_STEREO16;
    int32_t frequency = 48000;
    int32_t updateSize = 1600;
    int32_t updateCount = 1;
    uint32_t listenerMask = 1;
    uint8_t duplicateStereo = 0;
    int32_t speakerCount = 2;
    float channelMatrix[9][9] = {};
    int32_t speakerOrder[9] = {};
    float speakerAngle[9] = {};
    float panning[512][9] = {};
    CThread* thread = nullptr;
    void* block = nullptr;
    // Mixing space, grown only and used under the context lock. The device owns it rather than
    // the process: a game that exits without closing its device leaves the mixing thread
    // running while the process's own objects are destroyed, and the device outlives them.
    std::vector<float> mixBuffer;
    std::vector<float> mixScratch;
    // The block the null device's mixing loop hands out, sized with the mixing space.
    std::vector<int16_t> outputBlock;

    ALCdevice_struct();
    virtual ~ALCdevice_struct();
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    // Each answers true on success.
    virtual bool OpenPlayback(const char* name) { return true; }
    virtual void ClosePlayback() {}
    virtual bool ResetPlayback() { return true; }
    virtual bool StartPlayback() { return true; }
    virtual void StopPlayback() {}
    virtual bool OpenCapture(int32_t frequency, int32_t samples) { return true; }
    virtual void CloseCapture() {}
    virtual void StartCapture() {}
    virtual void StopCapture() {}
    virtual void CaptureSamples(void* buffer, int32_t samples) {}
    virtual int32_t AvailableSamples() { return 0; }
};

// Silent output: its thread mixes blocks of the update size in real time and drops them.
// Tests may leave the thread unstarted and drive ALu_MixData themselves; a test sink, when
// set, receives every block the thread mixes.
struct ALCdevice_null : ALCdevice_struct
{
    using Sink = void (*)(const int16_t* samples, int32_t frames, void* user);
    Sink sink = nullptr;
    void* sinkUser = nullptr;

    ~ALCdevice_null() override;
    bool StartPlayback() override;
    void StopPlayback() override;
};

// Runs the null device's mixing loop on the calling thread until `thread` asks to quit;
// `base` is the clock time the loop counts blocks from. The output device keeps going with
// it after the system library stops taking blocks.
void ALCnull_MixLoop(ALCdevice_struct* device, CThread* thread, int64_t base,
                     void (*sink)(const int16_t*, int32_t, void*), void* user);

// Device entry points.
ALCdevice_struct* alcOpenDevice(const char* name);
bool alcCloseDevice(ALCdevice_struct* device);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t frequency, int32_t format, int32_t bufferSize);
bool alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples);

// The capture-device name list of the system library; null when it is not loaded.
const char* ALsys_CaptureDeviceList();

} // namespace ale
