// WELL512 random generator with its LCG seeding.
#include "core/maths/random.h"

namespace {

struct RandomState
{
    uint32_t words[16];
    uint32_t index;
    int32_t seed;
    bool oldVersion;
};

// Being constexpr, it serves both the initial state, built at compile time, and later reseeding.
constexpr RandomState Seeded(int32_t seed, bool oldVersion)
{
    RandomState s{};
    s.seed = seed;
    s.oldVersion = oldVersion;
    uint32_t x = uint32_t(seed);
    for (uint32_t& word : s.words) {
        // 32-bit wrap-around product, arithmetic shift of the signed result.
        int32_t next = int32_t(x * 214013u + 2531011u);
        // Feeds the shifted result back as the next input. Seed 0 gives 2531011 >> 16 = 38 as the
        // first word; the mask clears the sign bit that a negative value would leave.
        x = uint32_t(next >> 16) & 0x7FFFFFFFu;
        word = x;
    }
    s.index = 0;
    return s;
}

constinit RandomState g_random = Seeded(0, false);

} // namespace

int32_t Random_SetSeed(int32_t seed)
{
    // Replaces the words, index and seed together, but carries the version switch over.
    g_random = Seeded(seed, g_random.oldVersion);
    return seed;
}

int32_t Random_GetSeed() { return g_random.seed; }

uint32_t Random_Next()
{
    uint32_t* state = g_random.words;
    uint32_t i = g_random.index;
    uint32_t a = state[i];
    uint32_t c = state[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = state[(i + 9) & 15];
    c ^= c >> 11;
    a = state[i] = b ^ c;
    uint32_t d = a ^ ((a << 5) & 0xDA442D20u);
    // The index steps backwards round the 16 words, from 0 to 15, and the word it lands on is both
    // mixed in and overwritten.
    i = (i + 15) & 15;
    a = state[i];
    state[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_random.index = i;
    return state[i];
}

double Random_Real(double limit)
{
    // Dividing by 2^32 keeps even the largest draw, 4294967295, below 1 in double precision.
    double unit = double(Random_Next()) * (1.0 / 4294967296.0);
    return limit == 1.0 ? unit : unit * limit;
}

int32_t Random_Int(int32_t n)
{
    if (n == 0)
        return 0; // no range to draw from (and no division by zero)
    // Negated as unsigned, so the lowest int32_t gives 2147483648 without overflow; the remainder
    // then still fits an int32_t.
    uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    return int32_t(Random_Next() % magnitude);
}

void Random_SetOldVersion(bool on) { g_random.oldVersion = on; }
bool Random_IsOldVersion() { return g_random.oldVersion; }
