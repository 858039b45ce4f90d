// libFuzzer target: see net_rely_fuzz_one.h.
#include <cstddef>
#include <cstdint>

#include "net_rely_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A payload outside its datagram aborts inside RunOne, so no result comes back.
    net_rely_fuzz::RunOne(data, size);
    return 0;
}
