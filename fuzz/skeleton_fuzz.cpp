// libFuzzer target: skeleton atlas and JSON texts read, posed, drawn and tested.
#include <cstddef>
#include <cstdint>

#include "skeleton_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    skeleton_fuzz::ReadOne(data, size);
    return 0;
}
