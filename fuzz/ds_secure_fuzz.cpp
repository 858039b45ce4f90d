// libFuzzer target: see ds_fuzz_one.h (secure).
#include <cstddef>
#include <cstdint>

#include "ds_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ds_fuzz::RunSecure(data, size);
    return 0;
}
