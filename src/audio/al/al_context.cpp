// The AL context: its creation and lock, the error words, the listener and the device queries.
// Errors are kept per thread: the game thread, the Ogg streaming threads and the group loader
// each read back only what their own calls recorded, never clear one another's.
#include "audio/al/al_objects.h"

#include <cmath>
#include <cstdio>

#include "audio/al/al_device.h"
#include "core/memory/memory.h"
#include "core/system/mutex.h"

namespace ale {

// Holds the current context, the lock around it and the error words. ALcLock reads the current
// context once and keeps its mutex until the end of the scope, so a caller tests lock.context for
// null and may then use the context's lists and listener fields. alcCreateContext builds a
// context, alcMakeContextCurrent publishes it to the AL calls, and alcDestroyContext withdraws it,
// waits for its lock and frees what it holds.
std::atomic<int64_t> g_AudioTickTime{0};

namespace {

std::atomic<ALCcontext*> g_current{nullptr};
// Counting from 1 keeps a thread's initial t_errorContext of 0 from matching a context.
std::atomic<uint64_t> g_nextContextSerial{1};

// The calling thread's last error and the context it was recorded in (by serial, so that an
// error left in a context that has gone is never answered for a later one).
thread_local uint64_t t_errorContext = 0;
thread_local int32_t t_error = AL_NO_ERROR;

} // namespace

ALcLock::ALcLock() : context(g_current.load())
{
    if (context)
        context->lock->Lock();
}

// Unlocks the context taken at construction, even if another one has become current since.
ALcLock::~ALcLock()
{
    if (context)
        context->lock->Unlock();
}

// A newer error replaces one that has not been read yet.
void ALc_SetError(ALCcontext* context, int32_t error)
{
    if (!context)
        return;
    t_errorContext = context->serial;
    t_error = error;
}

// Name 0 stands for no source. The caller must hold the context's lock for the search and for as
// long as it uses the pointer.
ALsource* ALc_FindSource(ALCcontext* context, uint32_t name)
{
    if (!context || name == 0)
        return nullptr;
    for (ALsource* s = context->sourceHead; s; s = s->next)
        if (s->name == name)
            return s;
    return nullptr;
}

// Follows the same rules as ALc_FindSource; once the lock is released, alDeleteBuffers on another
// thread may free the result.
ALbuffer* ALc_FindBuffer(ALCcontext* context, uint32_t name)
{
    if (!context || name == 0)
        return nullptr;
    for (ALbuffer* b = context->bufferHead; b; b = b->next)
        if (b->name == name)
            return b;
    return nullptr;
}

int32_t alGetError()
{
    ALcLock lock;
    if (!lock.context)
        return AL_NO_ERROR;
    // An error recorded under another context's serial reads as no error. Reading clears the word
    // either way.
    const int32_t error = t_errorContext == lock.context->serial ? t_error : AL_NO_ERROR;
    t_error = AL_NO_ERROR;
    return error;
}

// The new context serves no AL call until it is made current. The device is only referred to:
// alcDestroyContext does not close it.
ALCcontext* alcCreateContext(ALCdevice_struct* device)
{
    auto* context = new ALCcontext;
    context->serial = g_nextContextSerial++;
    context->lock = new CMutex("ALC");
    context->device = device;
    return context;
}

bool alcMakeContextCurrent(ALCcontext* context)
{
    g_current.store(context);
    return true;
}

ALCcontext* alcGetCurrentContext() { return g_current.load(); }

ALCdevice_struct* alcGetContextsDevice(ALCcontext* context) { return context ? context->device : nullptr; }

void alcDestroyContext(ALCcontext* context)
{
    if (!context)
        return;
    // The exchange clears g_current only if it still holds this context, so destroying an old one
    // leaves its successor current. A copy is passed because a failed exchange overwrites it.
    ALCcontext* expected = context;
    g_current.compare_exchange_strong(expected, nullptr);
    // A mix that took the context before it stopped being current ends before we free it.
    context->lock->Lock();
    context->lock->Unlock();
    for (ALsource* s = context->sourceHead; s;) {
        ALsource* next = s->next;
        delete s;
        s = next;
    }
    for (ALsource* s = context->freeSources; s;) {
        ALsource* next = s->next;
        delete s;
        s = next;
    }
    for (ALbuffer* b = context->bufferHead; b;) {
        ALbuffer* next = b->next;
        // The same ownership rule as in alDeleteBuffers; inUse no longer matters, since the
        // sources are already gone.
        if (b->flags & 1)
            MemoryManager::Free(b->data);
        MemoryManager::Free(b->debugName);
        delete b;
        b = next;
    }
    delete context->lock;
    delete context;
}

int32_t alcGetError(ALCdevice_struct*) { return ALC_NO_ERROR; }

const char* alcGetString(ALCdevice_struct* device, int32_t param)
{
    if (param == ALC_DEVICE_SPECIFIER)
        return device ? "QNOpenAL Device" : nullptr;
    if (param == ALC_CAPTURE_DEVICE_SPECIFIER) {
        // A null device asks for the list of capture devices rather than the name of one.
        if (!device)
            return ALsys_CaptureDeviceList();
        std::printf("QNOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    std::printf("QNOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
    return nullptr;
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out)
{
    if (param == ALC_CAPTURE_SAMPLES) {
        if (out && size >= 1)
            out[0] = device ? device->AvailableSamples() : 0;
        return;
    }
    std::printf("QNOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
}

void alListenerf(int32_t param, float value)
{
    ALcLock lock;
    if (!lock.context)
        return;
    if (param != AL_GAIN)
        return ALc_SetError(lock.context, AL_INVALID_ENUM);
    // Written as a negated >= so that NaN is refused too; value < 0 would let it through.
    if (!(value >= 0.0f))
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    lock.context->listenerGain = value;
}

void alListener3f(int32_t param, float x, float y, float z)
{
    ALcLock lock;
    if (!lock.context)
        return;
    float* target = param == AL_POSITION   ? lock.context->listenerPosition
                    : param == AL_VELOCITY ? lock.context->listenerVelocity
                                           : nullptr;
    if (!target)
        return ALc_SetError(lock.context, AL_INVALID_ENUM);
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alListenerfv(int32_t param, const float* values)
{
    ALcLock lock;
    if (!lock.context || !values)
        return;
    // The caller's array must hold three floats for position and velocity, one for gain and six
    // for orientation.
    switch (param) {
    case AL_POSITION:
    case AL_VELOCITY:
        // This call and alListenerf take the lock again on the same thread, so they rely on a
        // mutex its owner can lock twice.
        return alListener3f(param, values[0], values[1], values[2]);
    case AL_GAIN:
        return alListenerf(param, values[0]);
    case AL_ORIENTATION:
        for (int i = 0; i < 3; ++i) {
            lock.context->listenerAt[i] = values[i];
            lock.context->listenerUp[i] = values[3 + i];
        }
        return;
    default:
        ALc_SetError(lock.context, AL_INVALID_ENUM);
    }
}

void alDistanceModel(int32_t model)
{
    ALcLock lock;
    if (!lock.context)
        return;
    // AL_NONE is 0, outside the range of models, and so is tested apart.
    if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_CLAMPED))
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    lock.context->distanceModel = model;
}

} // namespace ale
