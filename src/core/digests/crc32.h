// CRC-32 (reflected polynomial 0xEDB88320) over bytes and texts, started from 0xFFFFFFFF and
// without the final inversion: the result is the complement of the usual CRC-32. This value is
// the hash of names and map keys and goes on the wire in reliable-UDP packets.
#pragma once

#include <cstddef>
#include <cstdint>

// The table is built at compile time; kept for the start-up sequence, which calls it once.
void CRC32_InitTable();
uint32_t CRC32_Update(const void* bytes, size_t length, uint32_t value);
uint32_t CRC32_Buffer(const void* bytes, size_t length);
// Over the text up to its terminator; 0xFFFFFFFF for NULL.
uint32_t CRC32_String(const char* text);
