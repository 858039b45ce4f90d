// AL sources: making, deleting, playing and queueing them, and their attributes.
#include "audio/al/al_objects.h"

#include <algorithm>
#include <cmath>
#include <climits>

namespace ale {

namespace {

// Keeps the context's list of live sources and a free list of deleted ones, and changes a source's
// playback state, buffers and attributes under the context lock. Calls look a source up by name,
// check the value, and then write the fields directly. Buffers are shared with sources through a
// hold count: being current is one hold and being queued is another, so each path that attaches or
// detaches a buffer must keep the count in step. Stopping a source marks its queue processed,
// which is what lets the caller unqueue the buffers.
void ResetSource(ALsource* s, uint32_t name)
{
    *s = ALsource{};
    s->name = name;
}

} // namespace

// The early return matters: setting the same buffer again must not change its count. The queue's
// own hold is separate and untouched here.
void ALc_SetCurrentBuffer(ALsource* s, ALbuffer* b)
{
    if (s->buffer == b)
        return;
    if (s->buffer)
        --s->buffer->inUse;
    s->buffer = b;
    if (b)
        ++b->inUse;
}

namespace {

// Drops the queue's holds only. A queue head that is also the current buffer keeps one hold until
// ALc_SetCurrentBuffer replaces it.
void ReleaseQueue(ALsource* s)
{
    for (ALbuffer* b = s->queueHead; b;) {
        // Read before the links are cleared, or the walk would end at the first buffer.
        ALbuffer* next = b->queueNext;
        b->queueNext = b->queuePrev = nullptr;
        --b->inUse;
        b = next;
    }
    s->queueHead = s->queueTail = nullptr;
    s->queued = s->processed = 0;
}

// False for NaN, since both comparisons fail, so alSourcef rejects it.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

} // namespace

void alGenSources(int32_t n, uint32_t* names)
{
    ALcLock lock;
    ALCcontext* c = lock.context;
    if (!c || !names)
        return;
    for (int32_t i = 0; i < n; ++i) {
        ALsource* s = c->freeSources;
        if (s) {
            // The free list is chained through next, so the head must move on before ResetSource
            // clears that link. The name is passed by value and survives the reset, so a reused
            // source keeps its old name.
            c->freeSources = s->next;
            ResetSource(s, s->name);
        } else {
            s = new ALsource;
            s->name = c->nextSourceName++;
        }
        s->prev = c->sourceTail;
        s->next = nullptr;
        if (c->sourceTail)
            c->sourceTail->next = s;
        else
            c->sourceHead = s;
        c->sourceTail = s;
        names[i] = s->name;
    }
}

void alDeleteSources(int32_t n, const uint32_t* names)
{
    ALcLock lock;
    ALCcontext* c = lock.context;
    if (!c || !names)
        return;
    for (int32_t i = 0; i < n; ++i) {
        ALsource* s = ALc_FindSource(c, names[i]);
        if (!s)
            continue;
        // Both kinds of hold are given up before the source goes to the free list; a hold left
        // behind would keep the buffer from being deleted or refilled.
        ALc_SetCurrentBuffer(s, nullptr);
        ReleaseQueue(s);
        (s->prev ? s->prev->next : c->sourceHead) = s->next;
        (s->next ? s->next->prev : c->sourceTail) = s->prev;
        s->prev = nullptr;
        s->next = c->freeSources;
        c->freeSources = s;
    }
}

void alSourcePlay(uint32_t name)
{
    ALcLock lock;
    ALsource* s = ALc_FindSource(lock.context, name);
    if (!s)
        return;
    // Only a paused source resumes where it was; from any other state, including playing, it
    // starts again at frame 0.
    if (s->state != AL_PAUSED) {
        s->offset = 0;
        s->fraction = 0;
    }
    s->state = AL_PLAYING;
    // Play overwrites the source's own mask, so alSetSourceListenerMask has to come after
    // alSourcePlay to affect that play.
    s->listenerMask = lock.context->playListenerMask;
    s->playTime = g_AudioTickTime.load();
    s->firstMix = 1;
    s->startCount = 0;
}

void alSourcePause(uint32_t name)
{
    ALcLock lock;
    if (ALsource* s = ALc_FindSource(lock.context, name))
        s->state = AL_PAUSED;
}

void alSourceStop(uint32_t name)
{
    ALcLock lock;
    if (ALsource* s = ALc_FindSource(lock.context, name)) {
        s->state = AL_STOPPED;
        // Counts the whole queue as processed, so alSourceUnqueueBuffers will accept up to all of
        // it.
        s->processed = s->queued;
    }
}

void alSourceQueueBuffers(uint32_t name, int32_t n, const uint32_t* buffers)
{
    ALcLock lock;
    ALsource* s = ALc_FindSource(lock.context, name);
    if (!s || !buffers)
        return;
    // Each name is judged alone: a refused buffer does not undo earlier ones or stop later ones. A
    // name given twice in one call is refused the second time, because the first raised its count.
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* b = ALc_FindBuffer(lock.context, buffers[i]);
        if (!b)
            continue;
        // A buffer sits in one queue at a time and is not queued while a source holds it:
        // its queue links would be overwritten otherwise.
        if (b->inUse > 0) {
            ALc_SetError(lock.context, AL_INVALID_VALUE);
            continue;
        }
        b->queueNext = nullptr;
        b->queuePrev = s->queueTail;
        if (s->queueTail)
            s->queueTail->queueNext = b;
        else
            s->queueHead = b;
        s->queueTail = b;
        ++b->inUse;
        ++s->queued;
    }
    // The head becomes current if the source had none, so a first queued buffer ends with two
    // holds, one for the queue and one as current.
    if (!s->buffer && s->queueHead)
        ALc_SetCurrentBuffer(s, s->queueHead);
}

void alSourceUnqueueBuffers(uint32_t name, int32_t n, uint32_t* out)
{
    ALcLock lock;
    ALsource* s = ALc_FindSource(lock.context, name);
    if (!s)
        return;
    // Checked before anything is removed, so a refused call leaves the queue as it was. With 3
    // processed, asking for 4 fails, while asking for 2 leaves 1 processed.
    if (s->processed < n || !out)
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    for (int32_t i = 0; i < n && s->queueHead; ++i) {
        ALbuffer* b = s->queueHead;
        out[i] = b->name;
        s->queueHead = b->queueNext;
        if (s->queueHead)
            s->queueHead->queuePrev = nullptr;
        else
            s->queueTail = nullptr;
        b->queueNext = b->queuePrev = nullptr;
        --b->inUse;
        // Removing the current buffer drops its second hold and leaves the source with none; a
        // later alSourceQueueBuffers call then picks the queue head.
        if (s->buffer == b)
            ALc_SetCurrentBuffer(s, nullptr);
        --s->queued;
        --s->processed;
    }
}

void alSetSourceListenerMask(uint32_t name, uint32_t mask)
{
    ALcLock lock;
    if (ALsource* s = ALc_FindSource(lock.context, name))
        s->listenerMask = mask;
}

// Changes what later alSourcePlay calls stamp on their sources; sources already started keep their
// mask.
void alSetPlayListenerMask(uint32_t mask)
{
    ALcLock lock;
    if (lock.context)
        lock.context->playListenerMask = mask;
}

void alSourcei(uint32_t name, int32_t param, int32_t value)
{
    ALcLock lock;
    ALsource* s = ALc_FindSource(lock.context, name);
    if (!s)
        return;
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        if (value != 0 && value != 1)
            return ALc_SetError(lock.context, AL_INVALID_VALUE);
        (param == AL_LOOPING ? s->looping : s->relative) = uint8_t(value);
        return;
    case AL_BUFFER: {
        // A playing or paused source cannot have its buffer swapped, since its offset refers to
        // the current one.
        if (s->state != AL_INITIAL && s->state != AL_STOPPED)
            return ALc_SetError(lock.context, AL_INVALID_VALUE);
        ALbuffer* b = ALc_FindBuffer(lock.context, uint32_t(value));
        // The null buffer detaches every queued buffer too: a stream's buffers would otherwise
        // stay queued (and held) on the source for whatever plays on it next.
        if (!b)
            ReleaseQueue(s);
        ALc_SetCurrentBuffer(s, b);
        s->offset = 0;
        return;
    }
    case AL_DISTANCE_MODEL:
        s->distanceModel = value;
        return;
    case AL_SOURCE_FLAT:
        s->flat = value != 0;
        return;
    default:
        ALc_SetError(lock.context, AL_INVALID_ENUM);
    }
}

void alSourcef(uint32_t name, int32_t param, float value)
{
    ALcLock lock;
    ALsource* s = ALc_FindSource(lock.context, name);
    if (!s)
        return;
    const float big = INFINITY;
    // The default range is zero to infinity; cases narrow it to 360 degrees or to 1 where needed.
    // The offset cases leave target null and are handled after the range check.
    float lo = 0.0f, hi = big;
    float* target = nullptr;
    switch (param) {
    case AL_CONE_INNER_ANGLE: target = &s->coneInner; hi = 360.0f; break;
    case AL_CONE_OUTER_ANGLE: target = &s->coneOuter; hi = 360.0f; break;
    case AL_PITCH: target = &s->pitch; break;
    case AL_GAIN: target = &s->gain; break;
    case AL_MIN_GAIN: target = &s->minGain; hi = 1.0f; break;
    case AL_MAX_GAIN: target = &s->maxGain; hi = 1.0f; break;
    case AL_REFERENCE_DISTANCE: target = &s->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: target = &s->rolloff; break;
    case AL_MAX_DISTANCE: target = &s->maxDistance; break;
    case AL_CONE_OUTER_GAIN: target = &s->coneOuterGain; hi = 1.0f; break;
    case AL_DOPPLER_FACTOR: target = &s->dopplerFactor; hi = 1.0f; break;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET:
        break;
    default:
        return ALc_SetError(lock.context, AL_INVALID_ENUM);
    }
    if (!InRange(value, lo, hi))
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    if (target) {
        *target = param == AL_PITCH ? std::max(value, 0.001f) : value;
        return;
    }
    if (param == AL_BYTE_OFFSET)
        return;
    double frames = value;
    if (param == AL_SEC_OFFSET) {
        if (!s->buffer)
            return;
        // Computed in double, because a float cannot hold every frame number above 16777216. Half
        // a second at 44100 gives frame 22050.
        frames = double(value) * double(s->buffer->frequency);
    }
    // An offset must name a frame of the current buffer; the fetch reads at it directly.
    int32_t count = s->buffer ? s->buffer->frameCount : 0;
    // Written as a negated comparison so that NaN is refused too. An offset equal to the frame
    // count is already past the last frame and is also refused.
    if (s->buffer && !(frames < double(count)))
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    // Without a buffer there is no frame count to check against, so this bound keeps the
    // conversion to 32 bits defined.
    if (!(frames < 4294967295.0))
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    s->offset = uint32_t(frames);
}

void alSource3f(uint32_t name, int32_t param, float x, float y, float z)
{
    ALcLock lock;
    ALsource* s = ALc_FindSource(lock.context, name);
    if (!s)
        return;
    float* target = param == AL_POSITION    ? s->position
                    : param == AL_DIRECTION ? s->direction
                    : param == AL_VELOCITY  ? s->velocity
                                            : nullptr;
    // The parameter picks one of three arrays; any other one leaves the source unchanged and
    // records an error.
    if (!target)
        return ALc_SetError(lock.context, AL_INVALID_ENUM);
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

namespace {

// Paused counts as well, so offsets can be read during a pause; initial and stopped sources report
// 0.
bool IsPlaying(const ALsource* s) { return s->state == AL_PLAYING || s->state == AL_PAUSED; }

// The float attributes both getters answer; false when the parameter is not one of them.
bool ReadFloat(const ALsource* s, int32_t param, bool asInteger, float* out)
{
    switch (param) {
    case AL_CONE_INNER_ANGLE: *out = s->coneInner; return true;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuter; return true;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *out = s->rolloff; return true;
    case AL_MAX_DISTANCE: *out = s->maxDistance; return true;
    case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; return true;
    case AL_SAMPLE_OFFSET: *out = IsPlaying(s) ? float(s->offset) : 0.0f; return true;
    case AL_BYTE_OFFSET: *out = 0.0f; return true;
    case AL_SEC_OFFSET:
        *out = 0.0f;
        // The integer form divides whole numbers before converting, giving completed seconds:
        // offset 66150 at 44100 reads as 1, or 1.5 in the float form. The frequency test prevents
        // division by zero.
        if (IsPlaying(s) && s->buffer && s->buffer->frequency > 0)
            *out = asInteger ? float(s->offset / uint32_t(s->buffer->frequency))
                             : float(s->offset) / float(s->buffer->frequency);
        return true;
    default:
        return false;
    }
}

// Converting an out-of-range float to an integer is undefined in C++, so values are clamped first
// and NaN becomes 0. The default maximum distance, about 3.4e38, reads as INT32_MAX.
int32_t Truncate(float v)
{
    if (!(v > -2147483648.0f))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    return int32_t(v);
}

} // namespace

void alGetSourcei(uint32_t name, int32_t param, int32_t* out)
{
    ALcLock lock;
    if (!lock.context)
        return;
    if (!out)
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    ALsource* s = ALc_FindSource(lock.context, name);
    if (!s)
        return ALc_SetError(lock.context, AL_INVALID_NAME);
    float f = 0.0f;
    switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->relative; return;
    case AL_LOOPING: *out = s->looping; return;
    // Answers only whether a current buffer is attached, not its name.
    case AL_BUFFER: *out = s->buffer ? 1 : 0; return;
    case AL_SOURCE_STATE: *out = s->state; return;
    case AL_BUFFERS_QUEUED: *out = s->queued; return;
    case AL_BUFFERS_PROCESSED: *out = s->processed; return;
    case AL_SOURCE_TYPE: *out = s->sourceType; return;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; return;
    // Answered here rather than through ReadFloat, so that large offsets are not rounded by a trip
    // through float.
    case AL_SAMPLE_OFFSET: *out = IsPlaying(s) ? int32_t(s->offset) : 0; return;
    default:
        if (!ReadFloat(s, param, true, &f))
            return ALc_SetError(lock.context, AL_INVALID_ENUM);
        *out = Truncate(f);
    }
}

void alGetSourcef(uint32_t name, int32_t param, float* out)
{
    ALcLock lock;
    if (!lock.context)
        return;
    if (!out)
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    ALsource* s = ALc_FindSource(lock.context, name);
    if (!s)
        return ALc_SetError(lock.context, AL_INVALID_NAME);
    switch (param) {
    case AL_PITCH: *out = s->pitch; return;
    // Reads lastGain, a separate field from the gain that alSourcef stores, so the two can differ.
    case AL_GAIN: *out = s->lastGain; return;
    case AL_MIN_GAIN: *out = s->minGain; return;
    case AL_MAX_GAIN: *out = s->maxGain; return;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; return;
    case AL_DISTANCE_MODEL:
        return ALc_SetError(lock.context, AL_INVALID_ENUM);
    default:
        // ReadFloat writes through out only for a parameter it knows, so on this error the
        // caller's value is unchanged.
        if (!ReadFloat(s, param, false, out))
            ALc_SetError(lock.context, AL_INVALID_ENUM);
    }
}

} // namespace ale
