// Random-number built-ins over the one process-wide generator: reals in a range, integers
// with both ends included, a pick among the arguments, and the seed.
#include "builtins/maths/math_families.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "core/maths/random.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

// A 63-bit integer from two draws: the first is the low word, the second the high 31 bits.
uint64_t Draw63()
{
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next() & 0x7FFFFFFFu;
    return (high << 32) | low;
}

// R modulo span, all unsigned; a span that wrapped to 0 takes R itself.
uint64_t Below(uint64_t r, uint64_t span) { return span == 0 ? r : r % span; }

void F_Random(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double n = GetArgReal(args, 0);
    SetReal(*result, Random_Real(1.0) * n);
}

void F_RandomRange(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double a = GetArgReal(args, 0);
    const double b = GetArgReal(args, 1);
    const double lo = a <= b ? a : b;
    const double hi = a <= b ? b : a;
    SetReal(*result, lo + (hi - lo) * Random_Real(1.0));
}

// 0 to n inclusive, or n to 0 when n is negative.
void F_IRandom(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int64_t n = GetArgInt64(args, 0);
    const uint64_t span = n >= 0 ? uint64_t(n) + 1 : 1 - uint64_t(n);
    const uint64_t k = Below(Draw63(), span);
    SetReal(*result, n >= 0 ? double(k) : -double(k));
}

void F_IRandomRange(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int64_t a = GetArgInt64(args, 0);
    const int64_t b = GetArgInt64(args, 1);
    const int64_t lo = a <= b ? a : b;
    const int64_t hi = a <= b ? b : a;
    const uint64_t span = uint64_t(hi) - uint64_t(lo) + 1;
    SetReal(*result, double(int64_t(uint64_t(lo) + Below(Draw63(), span))));
}

void F_Choose(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc <= 0)
        return;
    int32_t k = int32_t(std::floor(float(Random_Int(argc))));
    if (k > argc - 1)
        k = argc - 1;
    CopyValue(*result, args[k]);
}

void F_RandomSetSeed(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Random_SetSeed(int32_t(GetArgUInt32(args, 0)));
}

void F_RandomGetSeed(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*result, double(uint32_t(Random_GetSeed())));
}

// Seeds from the monotonic clock in microseconds: the low word turned by 16 bits, mixed with
// the sum of both words.
void F_Randomize(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t t = uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
    const uint32_t lo = uint32_t(t);
    const uint32_t hi = uint32_t(t >> 32);
    const uint32_t seed = ((lo << 16) | (lo >> 16)) ^ (hi + lo);
    Random_SetSeed(int32_t(seed));
    SetReal(*result, double(seed));
}

void F_RandomUseOldVersion(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Random_SetOldVersion(GetArgInt32(args, 0) > 0);
}

}  // namespace

void MathFns_RegisterRandom()
{
    Function_Add("random", F_Random, 1, 0);
    Function_Add("random_range", F_RandomRange, 2, 0);
    Function_Add("irandom", F_IRandom, 1, 0);
    Function_Add("irandom_range", F_IRandomRange, 2, 0);
    Function_Add("choose", F_Choose, -1, 0);
    Function_Add("random_set_seed", F_RandomSetSeed, 1, 0);
    Function_Add("random_get_seed", F_RandomGetSeed, 0, 0);
    Function_Add("randomize", F_Randomize, 0, 0);
    Function_Add("randomise", F_Randomize, 0, 0);
    Function_Add("random_use_old_version", F_RandomUseOldVersion, 1, 0);
}
