// The mix step: selects the playing sources, resamples each into the scratch buffer, adds it
// into the float mix buffer with ramped gains and converts the sum to 16-bit output; then the
// advance moves every playing source on by the block.
#include "audio/al/al_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "audio/al/al_device.h"
#include "audio/al/al_format.h"
#include "audio/al/al_objects.h"
#include "core/system/clock.h"

namespace ale {

// Turns the playing sources into a block of 16-bit samples and then moves them on. ALu_MixData
// reads each source's position without changing it and ALu_AdvanceSources writes the new one, so a
// mixed block is followed by an advance of the same length. Positions are whole frames plus a
// 14-bit fraction, 16384 being one frame. A source's startCount tells the advance how much of the
// block it played, and ALu_LastMixTime lets the next mix place delayed starts. Both steps hold the
// context's lock.
std::atomic<int64_t> ALu_LastMixTime{0};

namespace {

// Playing 255 buffer frames per output frame is far beyond any pitch the engine is given.
constexpr int64_t kMaxStep = int64_t(255) * 16384;

// Grows a mixing buffer to at least `size` floats; false when memory refuses it (the buffer
// stays as it was). The mixing thread must not end on a refusal.
template <class T>
bool GrowMixSpace(std::vector<T>& buffer, size_t size)
{
    if (buffer.size() >= size)
        return true;
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Said once per process: the mixer goes on, a block at a time, as soon as memory allows.
void ReportMixRefusal()
{
    static std::atomic<bool> reported{false};
    // exchange returns the earlier value, so one caller prints even when two threads arrive
    // together.
    if (!reported.exchange(true))
        std::printf("Out of memory for the sound mixer: the blocks it cannot mix play as silence\n");
}

// Must be asked before Fetch: Decode reads any size other than 1 and 2 as a 4-byte float, which
// would be wrong for 8-byte samples.
bool HasFetcher(int32_t channels, int32_t bytes)
{
    return (channels == 1 || channels == 2) && (bytes == 1 || bytes == 2 || bytes == 4);
}

float Decode(const uint8_t* p, int32_t bytes)
{
    switch (bytes) {
    case 1:
        // 8-bit samples are unsigned with silence at 128: 0 gives -1.0 and 192 gives 0.5.
        return (float(*p) - 128.0f) / 128.0f;
    case 2: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return float(v) / 32768.0f;
    }
    default: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Brings the walk's position inside a buffer with frames: wraps a looping source, moves a
// queued one to its successor. False when the sound has ended.
bool Settle(ALbuffer*& b, uint64_t& pos, bool looping)
{
    while (b) {
        if (b->frameCount > 0 && b->data) {
            if (pos < uint64_t(b->frameCount))
                return true;
            // What is left of the position carries on: 250 in 100-frame buffers becomes frame 50
            // of the third queued buffer, or frame 50 of the same one when looping.
            pos -= uint64_t(b->frameCount);
            if (looping) {
                pos %= uint64_t(b->frameCount);
                return true;
            }
        } else if (looping) {
            return false;
        }
        b = b->queueNext;
    }
    return false;
}

// Returns how many frames the sound still had, at most the number asked for. It walks on copies of
// the position, as moving the source is the advance's work. Channels and sample size come from the
// first buffer, so queued buffers must share its format.
int32_t Fetch(float* scratch, int32_t frames, ALbuffer* buffer, const ALsource* s, int64_t step)
{
    int32_t channels = ALu_FormatChannels(buffer->format);
    int32_t bytes = ALu_FormatBytes(buffer->format);
    ALbuffer* b = buffer;
    uint64_t pos = s->offset;
    uint32_t fraction = s->fraction;
    for (int32_t k = 0; k < frames; ++k) {
        if (!Settle(b, pos, s->looping))
            return k;
        uint64_t count = uint64_t(b->frameCount);
        // The neighbour to blend with: after frame 99 of 100 a looping source takes frame 0, while
        // any other repeats frame 99 rather than reading past the end.
        uint64_t next = pos + 1 < count ? pos + 1 : (s->looping ? pos + 1 - count : pos);
        float f = float(fraction) / 16384.0f;
        const uint8_t* here = b->data + pos * uint64_t(b->frameSize);
        const uint8_t* there = b->data + next * uint64_t(b->frameSize);
        for (int32_t c = 0; c < channels; ++c)
            scratch[k * channels + c] =
                Decode(here + c * bytes, bytes) * (1.0f - f) + Decode(there + c * bytes, bytes) * f;
        // The carry out of the fraction moves whole frames: fraction 12288 (0.75) plus step 24576
        // (1.5) is 36864, which gives 2 frames and a fraction of 4096 (0.25).
        uint64_t total = uint64_t(fraction) + uint64_t(step);
        pos += total >> 14;
        fraction = uint32_t(total & 0x3FFF);
    }
    return frames;
}

// Adds to the mix rather than overwriting it, so sources sum up. Each output channel's gain runs
// from current to next over ramp frames: from 0 to 1 over 100 frames, frame 50 is scaled by 0.5.
void MixRamped(int32_t sourceChannels, const float* scratch, int32_t outChannels, float* mix,
               const ALmixParams& current, const ALmixParams& next, int32_t ramp, int32_t n)
{
    for (int32_t i = 0; i < outChannels; ++i) {
        // A mono source feeds each output channel from its one sample.
        int32_t j = sourceChannels == 1 ? 0 : std::min(i, sourceChannels - 1);
        float g0 = current.gains[i];
        float g1 = next.gains[i];
        float step = ramp > 0 ? (g1 - g0) / float(ramp) : 0.0f;
        float g = g0;
        int32_t k = 0;
        if (std::fabs(step) > 1.1920929e-7f) {
            int32_t end = std::min(ramp, n);
            for (; k < end; ++k)
                mix[k * outChannels + i] += scratch[k * sourceChannels + j] * (g0 + float(k) * step);
            g = end == ramp ? g1 : g0 + float(end) * step;
        }
        // A steady gain this small adds nothing, so its loop is skipped.
        if (std::fabs(g) > 0.001f)
            for (; k < n; ++k)
                mix[k * outChannels + i] += scratch[k * sourceChannels + j] * g;
    }
}

int16_t ToSample(float sample)
{
    float v = sample * 32768.0f;
    v = std::min(v, 32767.0f);
    if (v < -32768.0f || v != v)
        return v != v ? 0 : -32768;
    return int16_t(v);
}

// ALu_MixData asks this both when sizing the scratch buffer and when mixing, so the buffer has
// room for each source it mixes.
bool Selected(const ALsource* s, const ALCdevice_struct* device)
{
    return s->state == AL_PLAYING && s->buffer && (s->listenerMask & device->listenerMask) != 0;
}

} // namespace

// Buffer frames per output frame in 16384ths: a 24000 Hz buffer at pitch 1 on a 48000 Hz device
// gives 8192. The lower bound of 1 keeps a source moving, and its negated test also catches NaN.
int64_t ALu_Step(int32_t bufferFrequency, float pitch, int32_t deviceFrequency)
{
    if (deviceFrequency < 1)
        return 16384;
    double v = double(float(bufferFrequency) * pitch / float(deviceFrequency)) * 16384.0;
    if (!(v >= 1.0))
        return 1;
    if (v >= double(kMaxStep))
        return kMaxStep;
    return int64_t(v);
}

int32_t ALu_FetchSamples(float* scratch, int32_t frames, ALbuffer* buffer, ALsource* source,
                         ALCdevice_struct* device)
{
    return Fetch(scratch, frames, buffer, source, ALu_Step(buffer->frequency, source->params.pitch, device->frequency));
}

bool ALu_ReserveMixSpace(ALCdevice_struct* device, int32_t frames)
{
    // Two channels per frame, the most the output is mixed in: 1600 frames need 3200 elements.
    const size_t size = size_t(std::max(frames, device->updateSize)) * 2;
    if (GrowMixSpace(device->mixBuffer, size) && GrowMixSpace(device->mixScratch, size) &&
        GrowMixSpace(device->outputBlock, size))
        return true;
    ReportMixRefusal();
    return false;
}

void ALu_MixData(ALCdevice_struct* device, void* output, int32_t frames)
{
    ALcLock lock;
    ALCcontext* context = lock.context;
    if (!context || frames <= 0)
        return;
    // A device format without channels counts as mono and one with more than two as stereo; output
    // must hold that many samples per frame.
    int32_t outChannels = std::clamp(ALu_FormatChannels(device->format), 1, 2);
    int32_t maxChannels = 1;
    for (ALsource* s = context->sourceHead; s; s = s->next)
        if (Selected(s, device))
            maxChannels = std::max(maxChannels, ALu_FormatChannels(s->buffer->format));
    size_t mixSize = size_t(outChannels) * size_t(frames);
    size_t scratchSize = size_t(maxChannels) * size_t(frames);
    std::vector<float>& scratch = device->mixScratch;
    // Sized when the device opened; a block that needs more, and cannot have it, is silence.
    if (!GrowMixSpace(device->mixBuffer, mixSize) || !GrowMixSpace(scratch, scratchSize)) {
        std::memset(output, 0, mixSize * sizeof(int16_t));
        ReportMixRefusal();
        return;
    }
    float* mix = device->mixBuffer.data();
    std::fill(mix, mix + mixSize, 0.0f);

    int64_t lastMix = ALu_LastMixTime.load();
    for (ALsource* s = context->sourceHead; s; s = s->next) {
        if (!Selected(s, device))
            continue;
        ALbuffer* b = s->buffer;
        int32_t start = 0;
        int32_t count = frames;
        s->startCount = 0;
        if (s->offset == 0 && lastMix > 0) {
            // Wide enough for any play time and buffer rate: the product must not wrap.
            __int128 d = __int128(s->playTime - lastMix) * b->frequency;
            // d is microseconds times frames per second. A play time 5000 after the last mix at
            // 48000 Hz gives 240 frames of delay, leaving 1360 of a 1600-frame block. Less than
            // one frame, or a delay as long as the block, starts at its beginning.
            if (d >= 1000000) {
                __int128 offset = d / 1000000;
                if (offset < frames) {
                    start = int32_t(offset);
                    count = frames - start;
                    s->startCount = count;
                }
            }
        }
        int32_t ramp = count;
        // On its first mix a source has no earlier gains to ramp from, so they are computed now
        // and the sound starts at its full level.
        if (s->firstMix) {
            s->lastGain = s->gain;
            ALu_CalcSourceParams(s, context, device, s->gain, &s->params);
            s->firstMix = 0;
            ramp = 0;
        }
        ALmixParams next;
        ALu_CalcSourceParams(s, context, device, s->gain, &next);
        int32_t channels = ALu_FormatChannels(b->format);
        int32_t bytes = ALu_FormatBytes(b->format);
        if (!HasFetcher(channels, bytes)) {
            std::printf("no mixing function for %d source channels %d source bytes\n", channels, bytes);
            continue;
        }
        int64_t step = ALu_Step(b->frequency, next.pitch, device->frequency);
        int32_t n = Fetch(scratch.data(), count, b, s, step);
        MixRamped(channels, scratch.data(), outChannels, mix + size_t(start) * size_t(outChannels), s->params,
                  next, ramp, std::min(count, n));
        // These gains are where the next block's ramp begins, which keeps the level continuous
        // from block to block.
        s->params = next;
        s->lastGain = s->gain;
    }

    auto* out = static_cast<int16_t*>(output);
    for (size_t i = 0; i < mixSize; ++i)
        out[i] = ToSample(mix[i]);
    ALu_LastMixTime.store(Timing_GetTime());
}

void ALu_AdvanceSources(ALCdevice_struct* device, int32_t frames)
{
    ALcLock lock;
    ALCcontext* context = lock.context;
    if (!context)
        return;
    for (ALsource* s = context->sourceHead; s; s = s->next) {
        // The listener mask is not tested here, so a source this device does not mix still moves
        // on in time.
        if (s->state != AL_PLAYING || !s->buffer)
            continue;
        int64_t c = s->startCount > 0 ? s->startCount : frames;
        // 1600 frames at step 8192 make 13107200, which is 800 buffer frames; the low 14 bits stay
        // as the fraction.
        uint64_t total = uint64_t(c) * uint64_t(ALu_Step(s->buffer->frequency, s->pitch, device->frequency)) + s->fraction;
        uint64_t pos = uint64_t(s->offset) + (total >> 14);
        s->fraction = uint32_t(total & 0x3FFF);
        for (;;) {
            ALbuffer* b = s->buffer;
            uint64_t count = uint64_t(std::max(b->frameCount, 0));
            if (count > 0 && b->data && pos < count)
                break;
            // The minimum keeps pos from wrapping below zero for a buffer that has a frame count
            // but no data.
            pos = count > 0 ? pos - std::min(pos, count) : pos;
            if (s->looping && count > 0 && b->data) {
                pos %= count;
                break;
            }
            // Reaching the end, or a buffer without frames, which counts as ended.
            if (!s->queueHead || s->looping) {
                s->state = AL_STOPPED;
                pos = 0;
                break;
            }
            // The remaining frames go on into the successor, so queued buffers join without a gap:
            // position 3100 past a 2000-frame buffer becomes 1100 in the next.
            ++s->processed;
            ALbuffer* successor = b->queueNext;
            ALc_SetCurrentBuffer(s, successor);
            if (!successor) {
                s->state = AL_STOPPED;
                pos = 0;
                break;
            }
        }
        s->offset = uint32_t(std::min<uint64_t>(pos, 0xFFFFFFFFu));
    }
}

// No configuration is consulted: both getters ignore the names and answer the caller's fallback.
const char* ALu_GetConfigValue(const char*, const char*, const char* fallback) { return fallback; }
int32_t ALu_GetConfigInt(const char*, const char*, int32_t fallback) { return fallback; }

} // namespace ale
