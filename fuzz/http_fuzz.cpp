// libFuzzer target: see http_fuzz_one.h.
#include <cstddef>
#include <cstdint>

#include "http_fuzz_one.h"

// Passes each input to RunOne, which ignores those under four bytes, and returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    http_fuzz::RunOne(data, size);
    return 0;
}
