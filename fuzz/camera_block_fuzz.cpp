// libFuzzer target: arbitrary bytes as a saved camera block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "camera_block_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!camera_block_fuzz::RunOne(data, size)) std::abort();
    return 0;
}
