// libFuzzer target: Ogg Vorbis bytes through the whole-sound decode, stream info and blocks.
#include <cstddef>
#include <cstdint>

#include "ogg_fuzz_one.h"

// The system's libvorbisfile leaks a few bytes inside ov_open_callbacks when it gives up on a
// damaged stream (a program that calls only the library leaks the same): not ours to free. The
// library has no frame pointers, so the leak's stack often ends at the library's own frame: the
// suppression names that module, and only leaks with a frame inside it are let through. Every
// other leak still ends the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ogg_fuzz::RunOne(data, size);
    return 0;
}
