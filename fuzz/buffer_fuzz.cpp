// libFuzzer target: inputs read as sequences of buffer operations.
#include <cstddef>
#include <cstdint>

#include "buffer_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    buffer_fuzz::RunOne(data, size);
    return 0;
}
