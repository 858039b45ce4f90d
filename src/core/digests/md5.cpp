// MD5 as RFC 1321 defines it: 64 steps over each 64-byte block in four rounds,
// little-endian words throughout.
#include "core/digests/md5.h"

#include "core/digests/hex.h"

#include <cstring>

namespace {

// n must stay within 1 to 31, since a shift by 32 is undefined; the amounts in kShift run from 4
// to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

} // namespace

// Has to run before the first MD5Update of a message, because the bit count also tells how full
// the block is.
void MD5Init(MD5Context* ctx)
{
    ctx->bits[0] = ctx->bits[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    std::memset(ctx->block, 0, sizeof ctx->block);
    std::memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i >> 4;
        uint32_t f;
        int k;
        // Each round reads all 16 words once in its own order: step 17 takes word (5 * 17 + 1) &
        // 15 = 6, step 32 takes word 5 and step 48 word 0.
        switch (round) {
        case 0: f = (b & c) | (~b & d); k = i; break;
        case 1: f = (d & b) | (~d & c); k = (5 * i + 1) & 15; break;
        case 2: f = b ^ c ^ d; k = (3 * i + 5) & 15; break;
        default: f = c ^ (b | ~d); k = (7 * i) & 15; break;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        // a and b still hold their old values here, and f was computed before the shuffle. Above
        // the line that sets c, this would lose the old b that c needs.
        b = b + Rotl(a + f + kSine[i] + x[k], kShift[round][i & 3]);
        a = t;
    }
    // The block's result is added to the state it started from, wrapping at 32 bits, so each block
    // depends on those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5Update(MD5Context* ctx, const void* data, size_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Taken from the old count, before the new length is added: 100 bytes so far means 36 are
    // waiting in the block.
    size_t used = (ctx->bits[0] >> 3) & 63;

    const uint64_t bits = (uint64_t(ctx->bits[1]) << 32 | ctx->bits[0]) + uint64_t(length) * 8;
    ctx->bits[0] = uint32_t(bits);
    ctx->bits[1] = uint32_t(bits >> 32);

    if (used) {
        const size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(ctx->block + used, in, take);
        in += take;
        length -= take;
        // The block is still not full, so its bytes wait for the next call.
        if (used + take < 64) return;
        MD5Transform(ctx->state, ctx->block);
    }
    // Full blocks are hashed straight from the input; only a tail under 64 bytes is copied, to the
    // start of the block.
    for (; length >= 64; in += 64, length -= 64) MD5Transform(ctx->state, in);
    if (length) std::memcpy(ctx->block, in, length);
}

void MD5Final(MD5Context* ctx)
{
    // The count is saved before padding because MD5Update adds the padding to it too.
    uint8_t lengthBytes[8];
    StoreLE32(lengthBytes, ctx->bits[0]);
    StoreLE32(lengthBytes + 4, ctx->bits[1]);

    // Pad with 0x80 then zeros up to 56 bytes modulo 64, then the bit count.
    static const uint8_t kPad[64] = {0x80};
    const size_t used = (ctx->bits[0] >> 3) & 63;
    // Leaves room for the 8 length bytes: 55 used gives 1 byte of padding, while 56 used gives 64
    // and runs into a further block.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    MD5Update(ctx, kPad, padLength);
    // These 8 bytes fill the block exactly, so this call runs the last transform and the state is
    // final after it.
    MD5Update(ctx, lengthBytes, 8);

    for (int i = 0; i < 4; ++i) StoreLE32(ctx->digest + 4 * i, ctx->state[i]);
}

void MD5_DigestToHex(const MD5Context* ctx, char out[33])
{
    Hex_Encode(ctx->digest, 16, out, false);
}
