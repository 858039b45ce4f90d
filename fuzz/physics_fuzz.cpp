// libFuzzer target: byte-chosen physics built-in calls, ids and values, the world stepped between.
#include <cstddef>
#include <cstdint>

#include "physics_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    physics_fuzz::RunOne(data, size);
    return 0;
}
