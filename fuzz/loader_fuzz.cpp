// libFuzzer target: mutated game data files through the loader.
#include <cstddef>
#include <cstdint>

#include "loader_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    loader_fuzz::LoadOne(data, size);
    return 0;
}
