// libFuzzer target: audio-group files loaded, their sounds prepared and played for a block.
#include <cstddef>
#include <cstdint>

#include "audio_group_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    audio_group_fuzz::RunOne(data, size);
    return 0;
}
