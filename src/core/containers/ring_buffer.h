// RingBuffer: a byte ring with one writer thread and one reader thread, guarded by its own
// "QNRingBufferMutex". One byte always stays empty, so it holds at most capacity - 1 bytes.
#pragma once

#include <cstdint>

class CMutex;

struct RingBuffer
{
    CMutex* m_mutex = nullptr;
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_read = 0;
    uint32_t m_write = 0;

    // Makes the buffer, both offsets 0 and the mutex. When the bytes cannot be had the buffer
    // has capacity 0 and holds nothing.
    void Create(uint32_t capacity);
    void Destroy();

    uint32_t GetAvailable(); // bytes ready to read
    uint32_t GetFree();      // bytes that can be written
    // Each copies min(count, room) bytes and returns how many; the excess of a write is dropped.
    uint32_t Write(const void* bytes, uint32_t count);
    uint32_t Read(void* destination, uint32_t count);
};
