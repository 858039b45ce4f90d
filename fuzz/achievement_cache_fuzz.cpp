// libFuzzer target: see achievement_cache_fuzz_one.h.
#include <cstddef>
#include <cstdint>

#include "achievement_cache_fuzz_one.h"

// RunOne traps on a round-trip mismatch, so reaching the return means it held.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    achievement_fuzz::RunOne(data, size);
    return 0;
}
