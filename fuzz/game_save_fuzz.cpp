// libFuzzer target: arbitrary bytes as a saved game loaded into a running game, or as a
// high-score file (the first byte picks; see game_save_fuzz_one.h). With GAME_SAVE_SEEDS set
// to a directory, it writes its seeds there and ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game_save_fuzz_one.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!game_save_fuzz::Enter()) {
        std::fprintf(stderr, "the test game save_damage.unx did not load\n");
        std::abort();
    }
    if (const char* dir = std::getenv("GAME_SAVE_SEEDS")) std::exit(game_save_fuzz::WriteSeeds(dir) ? 0 : 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!game_save_fuzz::RunOne(data, size)) std::abort();
    return 0;
}
