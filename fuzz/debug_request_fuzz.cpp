// libFuzzer target: see debug_request_fuzz_one.h.
#include <cstddef>
#include <cstdint>

#include "debug_request_fuzz_one.h"

// Replays each input as debugger requests; the game loaded on the first call serves later ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    debug_request_fuzz::RunOne(data, size);
    return 0;
}
