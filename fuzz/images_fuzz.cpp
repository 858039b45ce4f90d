// libFuzzer target: image data through the decoders, texture data headers and BMP reader.
#include <cstddef>
#include <cstdint>

#include "images_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    images_fuzz::DecodeOne(data, size);
    return 0;
}
