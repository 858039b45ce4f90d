// libFuzzer target: any bytes as a gamepad mapping text, parsed, written and parsed back.
#include <cstddef>
#include <cstdint>

#include "gamepad_mapping_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gamepad_mapping_fuzz::ParseOne(data, size);
    return 0;
}
