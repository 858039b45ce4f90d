// libFuzzer target: see json_parse_fuzz_one.h.
#include <cstddef>
#include <cstdint>

#include "json_parse_fuzz_one.h"

// Passes each input to RunOne, which parses only up to the first zero byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    json_fuzz::RunOne(data, size);
    return 0;
}
