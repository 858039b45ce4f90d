/*
 * Runs a reflected CRC-32 one byte at a time through a 256-entry table. The caller holds the
 * running value, so CRC32_Update can be chained over the pieces of a message, and empty input
 * leaves that value unchanged.
 */
#include "core/digests/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Divides the byte by the polynomial bit by bit; for 128, seven shifts leave 1 and the
        // eighth gives 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

} // namespace

void CRC32_InitTable() {}

uint32_t CRC32_Update(const void* bytes, size_t length, uint32_t value)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        value = (value >> 8) ^ kTable[(value ^ p[i]) & 0xFF];
    return value;
}

uint32_t CRC32_Buffer(const void* bytes, size_t length)
{
    return CRC32_Update(bytes, length, 0xFFFFFFFFu);
}

uint32_t CRC32_String(const char* text)
{
    uint32_t value = 0xFFFFFFFFu;
    if (!text)
        return value;
    for (const char* p = text; *p; ++p)
        value = (value >> 8) ^ kTable[(value ^ uint8_t(*p)) & 0xFF];
    return value;
}
