// libFuzzer target: see steam_records_fuzz_one.h.
#include <cstddef>
#include <cstdint>

#include "steam_records_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    steam_fuzz::RunOne(data, size);
    // libFuzzer reserves other return values; 0 lets the input join the corpus.
    return 0;
}
