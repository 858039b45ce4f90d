// SHA-1 over 64-byte blocks with an 80-word schedule, big-endian words throughout.
#include "core/digests/sha1.h"

#include "core/digests/hex.h"

#include <algorithm>
#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

} // namespace

// Also clears both flags, so this is how a context is reused after SHA1Result or after it was
// marked corrupted.
void SHA1Reset(SHA1Context* ctx)
{
    ctx->hash[0] = 0x67452301;
    ctx->hash[1] = 0xEFCDAB89;
    ctx->hash[2] = 0x98BADCFE;
    ctx->hash[3] = 0x10325476;
    ctx->hash[4] = 0xC3D2E1F0;
    ctx->lengthLow = ctx->lengthHigh = 0;
    ctx->blockIndex = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
    ctx->computed = false;
    ctx->corrupted = false;
}

// Expects a full block and hands it back empty by setting blockIndex to 0. The message length is
// counted by SHA1Input, not here.
void SHA1ProcessMessageBlock(SHA1Context* ctx)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const uint8_t* p = ctx->block + 4 * t;
        w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // Each word depends on one only three places back, so the schedule has to be filled in rising
    // order.
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = ctx->hash[0], b = ctx->hash[1], c = ctx->hash[2], d = ctx->hash[3], e = ctx->hash[4];
    // The caller works out f from b, c and d before the step shifts them. temp has to be formed
    // first, while a and e still hold their old values.
    auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
        const uint32_t temp = Rotl(a, 5) + f + e + word + k;
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    };
    // The four rounds of twenty steps, each with its own mixing function.
    for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), 0x5A827999, w[t]);
    for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1, w[t]);
    for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[t]);
    for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6, w[t]);
    ctx->hash[0] += a;
    ctx->hash[1] += b;
    ctx->hash[2] += c;
    ctx->hash[3] += d;
    ctx->hash[4] += e;
    ctx->blockIndex = 0;
}

// Copies input into the block piece by piece and hashes it whenever it fills, so between calls
// blockIndex is 0 to 63.
void SHA1Input(SHA1Context* ctx, const void* data, size_t length)
{
    // Empty input returns ahead of the flag test, so it does not corrupt a finished context.
    if (length == 0) return;
    if (ctx->computed) {
        ctx->corrupted = true;
        return;
    }
    if (ctx->corrupted) return;

    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const size_t take = std::min(length, size_t(64 - ctx->blockIndex));
        const uint64_t bits = uint64_t(ctx->lengthHigh) << 32 | ctx->lengthLow;
        // Compared by subtraction, since bits + take * 8 could itself wrap round. Earlier pieces
        // of the same call may already be hashed when this fails.
        if (uint64_t(take) * 8 > UINT64_MAX - bits) {
            ctx->corrupted = true;   // more than 2^64 - 1 bits
            return;
        }
        ctx->lengthLow = uint32_t(bits + take * 8);
        ctx->lengthHigh = uint32_t((bits + take * 8) >> 32);
        std::memcpy(ctx->block + ctx->blockIndex, in, take);
        ctx->blockIndex += int32_t(take);
        in += take;
        length -= take;
        if (ctx->blockIndex == 64) SHA1ProcessMessageBlock(ctx);
    }
}

int SHA1Result(SHA1Context* ctx)
{
    if (ctx->corrupted) return 0;
    // Padding is done once; later calls skip it and leave the same digest in place.
    if (!ctx->computed) {
        // 0x80, zeros to 56 bytes modulo 64 (an extra block when fewer than 8 bytes are
        // left for the length), then the bit length big-endian.
        int i = ctx->blockIndex;
        // There is room for this byte, because SHA1Input hashes a block as soon as it is full.
        ctx->block[i++] = 0x80;
        // With 55 bytes used, i is 56 and the length still fits; with 56 used, i is 57 and the
        // length goes into a second block.
        if (i > 56) {
            std::memset(ctx->block + i, 0, 64 - i);
            SHA1ProcessMessageBlock(ctx);
            i = 0;
        }
        std::memset(ctx->block + i, 0, 56 - i);
        for (int k = 0; k < 4; ++k) {
            ctx->block[56 + k] = uint8_t(ctx->lengthHigh >> (24 - 8 * k));
            ctx->block[60 + k] = uint8_t(ctx->lengthLow >> (24 - 8 * k));
        }
        SHA1ProcessMessageBlock(ctx);
        std::memset(ctx->block, 0, sizeof ctx->block);
        ctx->computed = true;
    }
    return 1;
}

// Needs a successful SHA1Result first, as hash holds only intermediate words until the padding has
// been processed.
void SHA1_DigestToHex(const SHA1Context* ctx, char out[41])
{
    uint8_t bytes[20];
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k) bytes[4 * i + k] = uint8_t(ctx->hash[i] >> (24 - 8 * k));
    Hex_Encode(bytes, sizeof bytes, out, false);
}
