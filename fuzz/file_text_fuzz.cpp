// libFuzzer target: arbitrary text through the text-file, INI, CSV and base64 readers.
#include <cstddef>
#include <cstdint>

#include "file_text_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_text_fuzz::RunOne(data, size);
    return 0;
}
