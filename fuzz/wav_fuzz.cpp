// libFuzzer target: WAV file images through the reader and one mixed block.
#include <cstddef>
#include <cstdint>

#include "wav_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wav_fuzz::RunOne(data, size);
    return 0;
}
