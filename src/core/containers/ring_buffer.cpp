/*
 * Passes bytes through a fixed block using two offsets that wrap at its end: writing advances one,
 * reading the other. The fill level is derived from the offsets alone, so no separate count has to
 * be kept in step. Create has to come before any measuring, reading or writing, since these lock
 * the mutex it makes.
 */
#include "core/containers/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory/memory.h"
#include "core/system/mutex.h"

namespace {

// Both measures are mod capacity; a buffer without bytes (capacity 0) has neither.
uint32_t Available(uint32_t read, uint32_t write, uint32_t capacity)
{
    // Summed in 64 bits so that a large capacity cannot overflow. With capacity 8, read 6 and
    // write 2, (2 + 8 - 6) % 8 gives 4.
    return capacity ? uint32_t((uint64_t(write) + capacity - read) % capacity) : 0;
}

uint32_t Free(uint32_t read, uint32_t write, uint32_t capacity)
{
    // The extra 1 keeps a full ring distinct from an empty one, whose offsets are equal. With the
    // same numbers, (6 + 8 - 2 - 1) % 8 gives 3.
    return capacity ? uint32_t((uint64_t(read) + capacity - write - 1) % capacity) : 0;
}

} // namespace

void RingBuffer::Create(uint32_t capacity)
{
    m_mutex = new CMutex("QNRingBufferMutex");
    m_buffer = capacity ? static_cast<uint8_t*>(MemoryManager::Alloc(capacity, "RingBuffer.cpp", 10, true)) : nullptr;
    m_capacity = m_buffer ? capacity : 0;
    m_read = 0;
    m_write = 0;
}

void RingBuffer::Destroy()
{
    MemoryManager::Free(m_buffer);
    m_buffer = nullptr;
    m_capacity = m_read = m_write = 0;
    delete m_mutex;
    m_mutex = nullptr;
}

uint32_t RingBuffer::GetAvailable()
{
    m_mutex->Lock();
    uint32_t n = Available(m_read, m_write, m_capacity);
    m_mutex->Unlock();
    return n;
}

uint32_t RingBuffer::GetFree()
{
    m_mutex->Lock();
    uint32_t n = Free(m_read, m_write, m_capacity);
    m_mutex->Unlock();
    return n;
}

// The room is measured and the bytes copied under two separate holds of the lock: with one
// writer and one reader, the room measured can only grow before the copy.
uint32_t RingBuffer::Write(const void* bytes, uint32_t count)
{
    uint32_t room = GetFree();
    m_mutex->Lock();
    uint32_t n = std::min(count, room);
    if (n > 0) {
        // At capacity 8 and write offset 6, five bytes split into two at the end and three at the
        // start; without a wrap the second copy has length 0.
        uint32_t first = std::min(n, m_capacity - m_write);
        memcpy(m_buffer + m_write, bytes, first);
        memcpy(m_buffer, static_cast<const uint8_t*>(bytes) + first, n - first);
        m_write = uint32_t((uint64_t(m_write) + n) % m_capacity);
    }
    m_mutex->Unlock();
    return n;
}

uint32_t RingBuffer::Read(void* destination, uint32_t count)
{
    // Still valid under the second lock, as only the reader takes bytes out.
    uint32_t ready = GetAvailable();
    m_mutex->Lock();
    uint32_t n = std::min(count, ready);
    if (n > 0) {
        uint32_t first = std::min(n, m_capacity - m_read);
        memcpy(destination, m_buffer + m_read, first);
        memcpy(static_cast<uint8_t*>(destination) + first, m_buffer, n - first);
        m_read = uint32_t((uint64_t(m_read) + n) % m_capacity);
    }
    m_mutex->Unlock();
    return n;
}
