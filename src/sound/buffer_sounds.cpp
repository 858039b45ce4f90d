// Buffer sounds and play queues.
#include "sound/buffer_sounds.h"

#include <algorithm>
#include <cstdio>

#include "audio/al/al_objects.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "core/system/console.h"
#include "data/buffer_pins.h"
#include "data/buffer_table.h"
#include "data/ds_native.h"
#include "platform/system/async_request.h"
#include "vm/debug/error_report.h"

using namespace ale;

namespace {

// Turns bytes of binary buffers into playable sounds, and strings such sounds together on queues.
// A queue is a record holding a format and, from the first queued sound on, one voice whose AL
// source carries the buffers. Audio_QueueSound makes a buffer sound and puts it on that source;
// Audio_ProcessQueue later takes the played ones off, frees them and posts an event for each on a
// queue voice. A buffer sound still held by a source cannot be deleted, so its record is marked
// and released after it is unqueued.
constexpr int32_t kPlaybackEvent = 74;

CSound* BufferSound(int32_t id)
{
    // Subtracted in 64 bits so that no id can overflow; a failed creation's -1 simply finds no
    // record.
    const int64_t slot = int64_t(id) - kBufferSoundBase;
    return slot >= 0 && slot < int64_t(g_BufferSounds.size()) ? g_BufferSounds[size_t(slot)] : nullptr;
}

CSound* Queue(int32_t id)
{
    const int64_t slot = int64_t(id) - kQueueBase;
    return slot >= 0 && slot < int64_t(g_PlayQueues.size()) ? g_PlayQueues[size_t(slot)] : nullptr;
}

int32_t Format(int32_t type, int32_t channels)
{
    // Channel code 1 is stereo; the other accepted codes, 0 and 2, both play as mono.
    const bool stereo = channels == 1;
    if (type == kBufferU8)
        return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// Deletes the record; its AL buffer goes with it unless a source still holds it, in which case
// the record stays, marked, until the buffer leaves the queue it is on.
void Release(size_t slot)
{
    CSound* s = g_BufferSounds[slot];
    if (!Sound_DeleteBuffer(s)) {
        // The slot stays taken, so the id is not given out again, and Audio_ProcessQueue can still
        // find the record by its AL buffer.
        s->destroyed = 1;
        return;
    }
    Sound_Free(s);
    g_BufferSounds[slot] = nullptr;
}

} // namespace

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels)
{
    if (type != kBufferU8 && type != kBufferS16) {
        ShowError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* b = Buffer_Get(buffer);
    if (!b) {
        DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
        return -1;
    }
    if (b->used <= 0 || !b->memory) {
        DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
        return -1;
    }
    rate = std::clamp(rate, 1000, 48000);
    if (channels > 2 || channels < 0) {
        ShowError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    offset = std::max(offset, 0);
    // Zero asks for the rest of the buffer: 100 bytes used and offset 30 give 70. The min keeps an
    // offset past the end from giving a negative length; the range test below then refuses it.
    if (length == 0)
        length = b->used - std::min(offset, b->used);
    // The sum is taken in 64 bits, so a large offset and length cannot wrap round and pass.
    if (length < 0 || int64_t(offset) + length > b->used) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                      offset, length);
        DebugConsole->Output("%s\n", text);
        return -1;
    }
    size_t slot = 0;
    while (slot < g_BufferSounds.size() && g_BufferSounds[slot])
        ++slot;
    // Grows by 16 empty slots at a time: with 32 slots full the table becomes 48 and the new sound
    // takes slot 32.
    if (slot == g_BufferSounds.size())
        g_BufferSounds.resize(g_BufferSounds.size() + 16, nullptr);
    auto* s = new CSound;
    g_BufferSounds[slot] = s;
    uint32_t name = 0;
    // Clears any older error, so the check after alGenBuffers reports this call's own.
    alGetError();
    alGenBuffers(1, &name);
    Audio_CheckALError("Audio_CreateBufferSound(1)");
    // The AL buffer plays the binary buffer's own bytes, so later writes change the sound. Their
    // block is pinned: a resize or a delete of the binary buffer never frees it under the mixer
    // (a sound made before a resize goes on playing the bytes it was made from).
    alBufferData(name, Format(type, channels), b->data + offset, length, rate);
    Audio_CheckALError("Audio_CreateBufferSound(2)");
    Buffer_PinBlock(b->memory);
    s->pinnedBlock = b->memory;
    s->alBuffer = int32_t(name);
    // Turns the channel code into a real channel count, which the length below needs.
    s->channels = channels == 1 ? 2 : 1;
    const int32_t bytesPerSample = type == kBufferU8 ? 1 : 2;
    // Bytes divided by bytes per second: 176400 bytes of 16-bit stereo at 44100 Hz give 176400 /
    // (44100 * 2 * 2) = 1 second.
    s->length = float(double(length) / (double(rate) * s->channels * bytesPerSample));
    s->bufferIndex = buffer;
    // Matched by the decrement in Audio_FreeBufferSound.
    ++b->in_use;
    return kBufferSoundBase + int32_t(slot);
}

bool Audio_FreeBufferSound(int32_t id)
{
    CSound* s = BufferSound(id);
    if (!s || s->destroyed)
        return false;
    // Voices are stopped first, since a source that still holds the AL buffer would keep Release
    // from deleting it.
    for (CAudioVoice* v : g_Audio.voices)
        if (v->soundId == id)
            Audio_StopVoice(v, true);
    // The binary buffer may already be deleted, so it is looked up again by its index. The
    // destroyed test above keeps the count from dropping twice for one sound.
    if (IBuffer* b = Buffer_Get(s->bufferIndex))
        b->in_use = std::max(0, b->in_use - 1);
    Release(size_t(id - kBufferSoundBase));
    return true;
}

int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels)
{
    if (channels > 2 || channels < 0) {
        ShowError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (type != kBufferU8 && type != kBufferS16) {
        ShowError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    size_t slot = 0;
    while (slot < g_PlayQueues.size() && g_PlayQueues[slot])
        ++slot;
    if (slot == g_PlayQueues.size())
        g_PlayQueues.push_back(nullptr);
    auto* q = new CSound;
    q->alBuffer = -1;
    q->channels = 1;
    q->length = 0.0f;
    // Rate, format and channel code are fixed here and used for every sound queued later.
    q->sampleRate = std::clamp(rate, 1000, 48000);
    q->queueFormat = type;
    q->queueChannels = channels;
    q->isQueue = 1;
    g_PlayQueues[slot] = q;
    const int32_t id = kQueueBase + int32_t(slot);
    DebugConsole->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length)
{
    if (!Audio_On())
        return -1;
    CSound* q = Queue(queue);
    if (!q) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queue);
        return -1;
    }
    // A failed creation has already given its own message; the lookup after it then finds no
    // record and ends the call.
    const int32_t soundId = Audio_CreateBufferSound(buffer, q->queueFormat, q->sampleRate, offset, length, q->queueChannels);
    CSound* s = BufferSound(soundId);
    if (!s) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    // The voice is made with the first queued sound and kept for the later ones until
    // Audio_FreePlayQueue.
    if (!q->queueVoice) {
        CAudioVoice* v = Audio_AllocVoice(queue, 10.0f);
        if (!v) {
            Audio_FreeBufferSound(soundId);   // no voice: the data is not kept
            return -1;
        }
        Voice_Start(v, queue, 0, 10.0f);
        const uint32_t source = Voice_Source(v);
        alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
        alSourcef(source, AL_GAIN, q->gain);
        alSourcef(source, AL_PITCH, q->pitch);
        // Relative to the listener at position zero and without a distance model, the queue plays
        // unaffected by where the listener is.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0, 0, 0);
        alSource3f(source, AL_VELOCITY, 0, 0, 0);
        alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
        q->queueVoice = v;
    }
    const uint32_t source = Voice_Source(q->queueVoice);
    if (s->alBuffer != 0) {
        const uint32_t name = uint32_t(s->alBuffer);
        alGetError();
        alSourceQueueBuffers(source, 1, &name);
        if (alGetError() != AL_NO_ERROR)
            DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        // A looping source does not report its buffers as processed, so Audio_ProcessQueue would
        // never take them off.
        alSourcei(source, AL_LOOPING, 0);
    }
    if (alGetError() != AL_NO_ERROR)
        DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return q->queueVoice->voiceId;
}

void Audio_ProcessQueue(CAudioVoice* voice, int32_t queueId, int32_t shutdown)
{
    if (!voice)
        return;
    const uint32_t source = Voice_Source(voice);
    if (!source)
        return;
    // Starts at -1, so the loop does nothing if the query fails to write a count.
    int32_t processed = -1, queued = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t name = 0;
        // Takes off the oldest played buffer. This must come before the release below, because a
        // buffer still on the source cannot be deleted.
        alSourceUnqueueBuffers(source, 1, &name);
        int32_t bufferId = -1;
        for (size_t slot = 0; slot < g_BufferSounds.size(); ++slot) {
            CSound* s = g_BufferSounds[slot];
            if (!s || s->alBuffer != int32_t(name))
                continue;
            // Read before the release, which may delete the record. It is the binary buffer's
            // index, not the sound's id, and stays -1 if no record matches.
            bufferId = s->bufferIndex;
            // A marked sound has already been through Audio_FreeBufferSound, which would now
            // refuse it, so only the delayed release is left to do.
            if (s->destroyed)
                Release(slot);
            else
                Audio_FreeBufferSound(kBufferSoundBase + int32_t(slot));
            break;
        }
        if (Audio_IsQueueId(voice->soundId)) {
            const int32_t map =
                DsMap_CreateWithPairsOrEnd(3, "queue_id", double(queueId), nullptr, "buffer_id", double(bufferId),
                                           nullptr, "queue_shutdown", double(shutdown), nullptr);
            PostAsyncEvent(map, kPlaybackEvent);
        }
    }
}

bool Audio_FreePlayQueue(int32_t id)
{
    CSound* q = Queue(id);
    if (!q)
        return false;
    if (CAudioVoice* v = q->queueVoice) {
        const uint32_t source = Voice_Source(v);
        // Stopping a source that has not played yet has no effect, so it is started first; the
        // stop then marks its whole queue as processed.
        alSourcePlay(source);
        alSourceStop(source);
        // Runs while the voice still has its source, so that every remaining buffer is freed and
        // its event carries queue_shutdown 1.
        Audio_ProcessQueue(v, id, 1);
        Audio_StopVoice(v, true);
    }
    q->queueVoice = nullptr;
    Sound_Free(q);
    g_PlayQueues[size_t(id - kQueueBase)] = nullptr;
    return true;
}
