// String hashing and comparison of the open-addressing map.
#include "core/containers/open_hash_map.h"

#include <cstring>

namespace {

// r must stay within 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
inline uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

} // namespace

uint32_t CalcStringHash(const char* text)
{
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    const size_t blocks = length / 4;
    const uint32_t c1 = 0xcc9e2d51u;
    const uint32_t c2 = 0x1b873593u;
    uint32_t h = 0; // seed

    for (size_t i = 0; i < blocks; ++i) {
        uint32_t k;
        // Copied rather than read through a cast pointer, because the text need not be aligned to
        // four bytes.
        std::memcpy(&k, data + i * 4, 4); // little-endian host
        k *= c1;
        k = Rotl(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl(h, 13);
        h = h * 5 + 0xe6546b64u;
    }

    const unsigned char* tail = data + blocks * 4;
    uint32_t k = 0;
    // A length of 7 leaves three bytes, which fall through all the cases into one word; a multiple
    // of four matches no case and goes straight to the final mixing.
    switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = Rotl(k, 15);
        k *= c2;
        h ^= k;
    }

    h ^= uint32_t(length);
    // The shifts and multiplications carry high bits downwards, which matters because the map
    // picks a slot from the low bits.
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

bool CompareStringKeys(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
