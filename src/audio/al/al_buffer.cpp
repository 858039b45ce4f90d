// AL buffers: making and deleting them and handing them sample memory.
#include "audio/al/al_objects.h"

#include "audio/al/al_format.h"
#include "core/memory/memory.h"
#include <cstring>

namespace ale {

// Keeps the context's buffers in a doubly linked list in creation order and attaches sample memory
// to them, each call working under ALcLock. A new buffer has a name first and gets its samples
// from alBufferData, which stores the caller's pointer without copying. alBufferOwnData then makes
// the buffer responsible for freeing that memory. While inUse is not zero, both deletion and new
// data are refused.
void alGenBuffers(int32_t n, uint32_t* names)
{
    ALcLock lock;
    ALCcontext* c = lock.context;
    if (!c || !names)
        return;
    for (int32_t i = 0; i < n; ++i) {
        auto* b = new ALbuffer;
        b->name = c->nextBufferName++;
        b->prev = c->bufferTail;
        if (c->bufferTail)
            c->bufferTail->next = b;
        else
            c->bufferHead = b;
        c->bufferTail = b;
        names[i] = b->name;
    }
}

// Unknown names are skipped without an error, and a refused buffer does not stop the rest of the
// names from being handled.
void alDeleteBuffers(int32_t n, const uint32_t* names)
{
    ALcLock lock;
    ALCcontext* c = lock.context;
    if (!c || !names)
        return;
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* b = ALc_FindBuffer(c, names[i]);
        if (!b)
            continue;
        // A buffer a source holds stays: the mixer would read freed memory otherwise.
        if (b->inUse != 0) {
            ALc_SetError(c, AL_INVALID_VALUE);
            continue;
        }
        (b->prev ? b->prev->next : c->bufferHead) = b->next;
        (b->next ? b->next->prev : c->bufferTail) = b->prev;
        // Flag bit 0 marks sample memory the buffer owns; without it the memory still belongs to
        // whoever passed it in.
        if (b->flags & 1)
            MemoryManager::Free(b->data);
        MemoryManager::Free(b->debugName);
        delete b;
    }
}

int32_t alIsBuffer(uint32_t name)
{
    ALcLock lock;
    return ALc_FindBuffer(lock.context, name) ? 1 : 0;
}

// All checks come before the first change, so a refused call leaves the earlier samples in place.
// The caller must keep the memory alive for as long as the buffer refers to it.
void alBufferData(uint32_t name, int32_t format, const void* data, int32_t size, int32_t frequency)
{
    ALcLock lock;
    ALbuffer* b = ALc_FindBuffer(lock.context, name);
    if (!b)
        return;
    if (size < 1 || b->inUse != 0 || !data || frequency < 1)
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    int32_t frameSize = ALu_FormatChannels(format) * ALu_FormatBytes(format);
    bool known = format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO8 ||
                 format == AL_FORMAT_STEREO16 || format == AL_FORMAT_MONO_FLOAT32 ||
                 format == AL_FORMAT_STEREO_FLOAT32 || format == AL_FORMAT_MONO_DOUBLE_EXT ||
                 format == AL_FORMAT_STEREO_DOUBLE_EXT;
    // Has to come before the modulo: a format missing from the table has a frame size of 0.
    if (!known)
        return ALc_SetError(lock.context, AL_INVALID_ENUM);
    // Only whole frames are taken: 16-bit stereo has 4-byte frames, so 1002 bytes are refused.
    if (size % frameSize != 0)
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    // Replacing owned memory frees it and drops ownership, as the new pointer is again the
    // caller's. Passing the same pointer keeps both.
    if ((b->flags & 1) && b->data != data) {
        MemoryManager::Free(b->data);
        b->flags &= ~1u;
    }
    b->data = static_cast<uint8_t*>(const_cast<void*>(data));
    b->format = b->storedFormat = format;
    b->size = b->storedSize = size;
    b->frequency = frequency;
    b->frameSize = frameSize;
    b->frameCount = size / frameSize;
    b->loopStart = 0;
}

void alGetBufferi(uint32_t name, int32_t param, int32_t* out)
{
    ALcLock lock;
    if (!lock.context)
        return;
    if (!out)
        return ALc_SetError(lock.context, AL_INVALID_VALUE);
    ALbuffer* b = ALc_FindBuffer(lock.context, name);
    if (!b)
        return ALc_SetError(lock.context, AL_INVALID_NAME);
    switch (param) {
    case AL_FREQUENCY: *out = b->frequency; return;
    case AL_BITS: *out = ALu_FormatBytes(b->format) * 8; return;
    case AL_CHANNELS: *out = ALu_FormatChannels(b->format); return;
    case AL_SIZE: *out = b->size; return;
    default: ALc_SetError(lock.context, AL_INVALID_ENUM);
    }
}

// Call this after alBufferData, with memory that MemoryManager::Free can release.
void alBufferOwnData(uint32_t name)
{
    ALcLock lock;
    if (ALbuffer* b = ALc_FindBuffer(lock.context, name))
        b->flags |= 1;
}

void alBufferSetName(uint32_t name, const char* text)
{
    ALcLock lock;
    ALbuffer* b = ALc_FindBuffer(lock.context, name);
    if (!b || !text)
        return;
    MemoryManager::Free(b->debugName);
    size_t n = std::strlen(text) + 1;
    // The text is copied, terminator included; a refused allocation leaves the name null rather
    // than pointing at the freed one.
    b->debugName = static_cast<char*>(MEMORY_ALLOC(n));
    if (b->debugName)
        std::memcpy(b->debugName, text, n);
}

} // namespace ale
