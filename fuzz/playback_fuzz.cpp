// libFuzzer target: any bytes as an input recording played back, a keyboard string and a
// saved input-state block.
#include <cstddef>
#include <cstdint>

#include "playback_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    playback_fuzz::PlayOne(data, size);
    return 0;
}
