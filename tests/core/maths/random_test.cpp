// WELL512 random generator: seeding, the sequence against a separate transcription of the
// published algorithm, and the ranges of the scaled draws.
#include "core/maths/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// The published WELL512 (with its mask 0xDA442D24) over a state seeded by the LCG, written
// with 64-bit arithmetic and floor division in place of the 32-bit shifts.
struct Reference
{
    uint32_t state[16];
    unsigned index = 0;

    explicit Reference(int32_t seed)
    {
        int64_t x = seed;
        for (uint32_t& word : state) {
            int64_t v = (x * 214013 + 2531011) & 0xFFFFFFFFll;
            if (v >= 0x80000000ll)
                v -= 0x100000000ll;
            x = int64_t(std::floor(double(v) / 65536.0)) & 0x7FFFFFFF;
            word = uint32_t(x);
        }
    }

    uint32_t Next()
    {
        uint32_t a, b, c, d;
        a = state[index];
        c = state[(index + 13) & 15];
        b = a ^ c ^ (a << 16) ^ (c << 15);
        c = state[(index + 9) & 15];
        c ^= (c >> 11);
        a = state[index] = b ^ c;
        d = a ^ ((a << 5) & 0xDA442D24u);
        index = (index + 15) & 15;
        a = state[index];
        state[index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
        return state[index];
    }
};

} // namespace

TEST(Random, SequenceMatchesTheReference)
{
    for (int32_t seed : {0, 1, -1, 12345, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Random_SetSeed(seed), seed);
        EXPECT_EQ(Random_GetSeed(), seed);
        Reference reference(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(Random_Next(), reference.Next()) << "seed " << seed << " draw " << i;
    }
    // Seed 0: the first state word is 38; the first draws, worked out by hand once.
    Random_SetSeed(0);
    EXPECT_EQ(Reference(0).state[0], 38u);
    const uint32_t first[] = {0xcdc05dcfu, 0xf6780aefu, 0x41457df1u, 0xa5bc7f31u, 0xe07406e7u};
    for (uint32_t expected : first)
        EXPECT_EQ(Random_Next(), expected);
}

TEST(Random, OldVersionSwitchKeepsTheSequence)
{
    Random_SetOldVersion(true);
    Random_SetSeed(77);
    uint32_t withOld[8];
    for (uint32_t& v : withOld)
        v = Random_Next();
    Random_SetOldVersion(false);
    Random_SetSeed(77);
    for (uint32_t v : withOld)
        EXPECT_EQ(Random_Next(), v);
    EXPECT_FALSE(Random_IsOldVersion());
}

TEST(Random, ScaledDraws)
{
    Random_SetSeed(5);
    Reference reference(5);
    for (int i = 0; i < 10000; ++i) {
        uint32_t raw = reference.Next();
        double unit = Random_Real(1.0);
        ASSERT_EQ(unit, double(raw) / 4294967296.0);
        ASSERT_LT(unit, 1.0);
    }
    for (int i = 0; i < 10000; ++i) {
        uint32_t raw = reference.Next();
        ASSERT_EQ(Random_Real(10.0), double(raw) / 4294967296.0 * 10.0);
    }
    for (int i = 0; i < 10000; ++i) {
        int32_t v = Random_Int(-6);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 5);
        ASSERT_EQ(uint32_t(v), reference.Next() % 6u);
    }
    int32_t big = Random_Int(INT32_MIN); // |n| = 2^31, computed unsigned
    EXPECT_GE(big, 0);
    EXPECT_EQ(Random_Int(0), 0);
}
