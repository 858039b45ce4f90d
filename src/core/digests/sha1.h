// SHA-1 message digest (FIPS 180-1): an incremental context with the computed and
// corrupted flags, and the 40-digit lower-case hex form the built-ins hand to games.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA1Context {
    uint32_t hash[5];          // the digest words once computed, most significant first
    uint32_t lengthLow;        // message length in bits, low word
    uint32_t lengthHigh;       // and high word
    int32_t blockIndex;        // bytes used in block
    uint8_t block[64];
    bool computed;             // SHA1Result has padded the message
    bool corrupted;            // input after the result, or a message over 2^64 - 1 bits
};

void SHA1Reset(SHA1Context* ctx);
void SHA1Input(SHA1Context* ctx, const void* data, size_t length);
// 1 with the digest in ctx->hash, 0 when the context is corrupted.
int SHA1Result(SHA1Context* ctx);
void SHA1ProcessMessageBlock(SHA1Context* ctx);

// Writes the five digest words as 40 lower-case hex digits and a terminator (41 bytes).
void SHA1_DigestToHex(const SHA1Context* ctx, char out[41]);
