// libFuzzer target: vector shape data read, drawn and tested.
#include <cstddef>
#include <cstdint>

#include "vector_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vector_fuzz::ReadOne(data, size);
    return 0;
}
