// libFuzzer target: see net_stream_fuzz_one.h.
#include <cstddef>
#include <cstdint>

#include "net_stream_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    net_stream_fuzz::RunOne(data, size);
    // Zero also when RunOne returned early, on empty input or without a socket pair.
    return 0;
}
