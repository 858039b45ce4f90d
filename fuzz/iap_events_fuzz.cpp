// libFuzzer target: see iap_events_fuzz_one.h.
#include <cstddef>
#include <cstdint>

#include "iap_events_fuzz_one.h"

// Passes each input to RunOne, where fewer than two bytes hold no operation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    iap_fuzz::RunOne(data, size);
    return 0;
}
