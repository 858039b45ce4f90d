// Base64 encoding and its lenient decoder: damaged text decodes up to the first
// character that does not belong.
#include "core/digests/base64.h"

#include <cstdint>

namespace {

// The order must match SextetOf, which computes the same positions in reverse.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for an alphabet character, -1 for anything else (padding included).
int SextetOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

void Base64Encode(const void* bytes, size_t length, char* output)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // The bytes of "Man" form 0x4D616E, which splits into 19, 22, 5 and 46, giving "TWFu".
        const uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *output++ = kAlphabet[group >> 18];
        *output++ = kAlphabet[(group >> 12) & 63];
        *output++ = kAlphabet[(group >> 6) & 63];
        *output++ = kAlphabet[group & 63];
    }
    const size_t rest = length - i;
    if (rest) {
        // Absent bytes count as zero bits: "M" alone gives 19 and 16, so "TQ==".
        uint32_t group = uint32_t(in[i]) << 16;
        if (rest == 2) group |= uint32_t(in[i + 1]) << 8;
        *output++ = kAlphabet[group >> 18];
        *output++ = kAlphabet[(group >> 12) & 63];
        *output++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *output++ = '=';
    }
    *output = '\0';
}

size_t Base64Decode(const char* text, size_t capacity, void* output, bool terminate)
{
    // Returns before the subtraction below could wrap to a huge limit; not even the NUL is
    // written.
    if (capacity == 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(output);
    const size_t limit = capacity - 1;
    size_t written = 0;
    auto put = [&](uint32_t byte) {
        // The cast keeps the low eight bits, so callers shift without masking. Once the limit is
        // reached, decoding continues but nothing more is stored or counted.
        if (written < limit) out[written++] = uint8_t(byte);
    };

    uint32_t group = 0;
    int have = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int v = SextetOf(*p);
        if (v < 0) break;
        group = group << 6 | uint32_t(v);
        if (++have == 4) {
            put(group >> 16);
            put(group >> 8);
            put(group);
            group = 0;
            have = 0;
        }
    }
    // A partial group of n characters carries n - 1 whole bytes.
    if (have == 2) {
        // Two characters hold 12 bits, the low four being filler: "TQ" gives 1232, and 1232 >> 4
        // is 77, "M". A single leftover character has too few bits for a byte and yields nothing.
        put(group >> 4);
    } else if (have == 3) {
        // Three characters hold 18 bits: two bytes and two filler bits.
        put(group >> 10);
        put(group >> 2);
    }
    // written never exceeds capacity - 1, so the NUL always fits.
    if (terminate) out[written] = '\0';
    return written;
}
