// The AL engine's objects: the context with its listener, the sources and the buffers, and the
// OpenAL-1.1-shaped calls that make and change them. Every call takes the current context's
// recursive "ALC" lock, which the mix step holds too, so changes land between blocks.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/al/al_constants.h"

class CMutex;

namespace ale {

struct ALCdevice_struct;

// Gains per speaker index and the fetch's rate factor, as the mixer computes them per block.
struct ALmixParams
{
    float gains[9] = {};
    float pitch = 0.0f;
};

struct ALbuffer
{
    ALbuffer* next = nullptr;
    ALbuffer* prev = nullptr;
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrev = nullptr;
    uint8_t* data = nullptr; // the caller's memory, never copied
    int32_t size = 0;
    int32_t format = 0;
    int32_t frequency = 0;
    int32_t storedFormat = 0;
    int32_t storedSize = 0;
    int32_t frameSize = 0;
    int32_t loopStart = 0;
    int32_t frameCount = 0;
    // Sources holding the buffer as current buffer or in their queue; a held buffer can be
    // neither deleted nor given new data.
    int32_t inUse = 0;
    uint32_t flags = 0; // bit 0: the buffer owns its data
    uint32_t name = 0;
    char* debugName = nullptr;
};

struct ALsource
{
    ALsource* next = nullptr;
    ALsource* prev = nullptr;
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    int32_t queued = 0;
    int32_t processed = 0;
    uint32_t listenerMask = 1;
    uint32_t name = 0;
    int32_t state = AL_INITIAL;
    uint8_t firstMix = 0;
    uint8_t flat = 0;
    ALmixParams params;
    int64_t playTime = 0;
    int32_t startCount = 0;
    float pitch = 1.0f;
    float lastGain = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInner = 360.0f;
    float coneOuter = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloff = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    uint8_t relative = 0;
    uint8_t looping = 0;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t offset = 0;   // frame index in the current buffer
    uint32_t fraction = 0; // 14-bit fraction of a frame
    float dopplerFactor = 1.0f;
    ALbuffer* buffer = nullptr;
    int32_t sourceType = AL_UNDETERMINED;
};

struct ALCcontext
{
    uint64_t serial = 0; // unique per context made; names the context a thread's error belongs to
    int32_t distanceModel = AL_NONE;
    float listenerPosition[3] = {0, 0, 0};
    float listenerVelocity[3] = {0, 0, 0};
    float listenerUp[3] = {0, 1, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerGain = 1.0f;
    float metresPerUnit = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t playListenerMask = 1;
    CMutex* lock = nullptr;
    ALsource* sourceHead = nullptr;
    ALsource* sourceTail = nullptr;
    uint32_t nextSourceName = 1;
    ALsource* freeSources = nullptr;
    ALbuffer* bufferHead = nullptr;
    ALbuffer* bufferTail = nullptr;
    uint32_t nextBufferName = 1;
    ALCdevice_struct* device = nullptr;
};

// The time of the current audio tick, stamped on sources by alSourcePlay.
extern std::atomic<int64_t> g_AudioTickTime;

// Context, errors and queries. alGetError answers (and clears) the last error the calling
// thread recorded in the current context.
int32_t alGetError();
ALCcontext* alcCreateContext(ALCdevice_struct* device);
bool alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
ALCdevice_struct* alcGetContextsDevice(ALCcontext* context);
// Waits out a mix in progress, then frees the context with its sources, buffers and lock.
void alcDestroyContext(ALCcontext* context);
int32_t alcGetError(ALCdevice_struct* device);
const char* alcGetString(ALCdevice_struct* device, int32_t param);
void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out);

// Listener.
void alListenerf(int32_t param, float value);
void alListener3f(int32_t param, float x, float y, float z);
void alListenerfv(int32_t param, const float* values);
void alDistanceModel(int32_t model);

// Sources.
void alGenSources(int32_t n, uint32_t* names);
void alDeleteSources(int32_t n, const uint32_t* names);
void alSourcePlay(uint32_t name);
void alSourcePause(uint32_t name);
void alSourceStop(uint32_t name);
void alSourceQueueBuffers(uint32_t name, int32_t n, const uint32_t* buffers);
void alSourceUnqueueBuffers(uint32_t name, int32_t n, uint32_t* out);
void alSetSourceListenerMask(uint32_t name, uint32_t mask);
void alSetPlayListenerMask(uint32_t mask);
void alSourcei(uint32_t name, int32_t param, int32_t value);
void alSourcef(uint32_t name, int32_t param, float value);
void alSource3f(uint32_t name, int32_t param, float x, float y, float z);
void alGetSourcei(uint32_t name, int32_t param, int32_t* out);
void alGetSourcef(uint32_t name, int32_t param, float* out);

// Buffers.
void alGenBuffers(int32_t n, uint32_t* names);
void alDeleteBuffers(int32_t n, const uint32_t* names);
int32_t alIsBuffer(uint32_t name);
void alBufferData(uint32_t name, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(uint32_t name, int32_t param, int32_t* out);
void alBufferOwnData(uint32_t name);
void alBufferSetName(uint32_t name, const char* text);

// Helpers shared by the engine's own files (callers hold the context lock).
void ALc_SetError(ALCcontext* context, int32_t error);
ALsource* ALc_FindSource(ALCcontext* context, uint32_t name);
ALbuffer* ALc_FindBuffer(ALCcontext* context, uint32_t name);
// Makes `b` the source's current buffer, moving the hold from the buffer it had.
void ALc_SetCurrentBuffer(ALsource* s, ALbuffer* b);

// Holds the current context's lock for a scope; `context` is null when there is none.
struct ALcLock
{
    ALCcontext* context;
    ALcLock();
    ~ALcLock();
    ALcLock(const ALcLock&) = delete;
    ALcLock& operator=(const ALcLock&) = delete;
};

} // namespace ale
