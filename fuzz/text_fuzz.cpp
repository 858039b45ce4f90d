// libFuzzer target: arbitrary bytes and positions through the text built-ins.
#include <cstddef>
#include <cstdint>

#include "text_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    text_fuzz::RunOne(data, size);
    return 0;
}
