// libFuzzer target: Ogg Vorbis bytes through the whole-sound decode, stream info and blocks.
#include <cstddef>
#include <cstdint>

#include "ogg_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ogg_fuzz::RunOne(data, size);
    return 0;
}
