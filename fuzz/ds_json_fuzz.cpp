// libFuzzer target: see ds_fuzz_one.h (json).
#include <cstddef>
#include <cstdint>

#include "ds_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ds_fuzz::RunJson(data, size);
    return 0;
}
