// MD5 message digest (RFC 1321): an incremental context fed in pieces, and the
// 32-digit lower-case hex form the built-ins hand to games.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t bits[2];      // message length in bits, low word then high word
    uint32_t state[4];     // A, B, C, D
    uint8_t block[64];     // partial input block
    uint8_t digest[16];    // filled by MD5Final
};

void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const void* data, size_t length);
void MD5Final(MD5Context* ctx);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

// Writes the digest as 32 lower-case hex digits and a terminator (33 bytes).
void MD5_DigestToHex(const MD5Context* ctx, char out[33]);
