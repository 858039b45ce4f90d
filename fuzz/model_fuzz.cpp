// libFuzzer target: model texts loaded, replayed, drawn, saved and loaded back.
#include <cstddef>
#include <cstdint>

#include "model_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    model_fuzz::LoadOne(data, size);
    return 0;
}
