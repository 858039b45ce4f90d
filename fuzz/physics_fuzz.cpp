// libFuzzer target: byte-chosen physics built-in calls, ids and values, the world stepped between.
// With PHYSICS_FUZZ_TRACE set, each input's trace is printed, so that a run of one input alone
// and one after others can be compared.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "physics_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool trace = std::getenv("PHYSICS_FUZZ_TRACE") != nullptr;
    const uint64_t hash = physics_fuzz::RunOne(data, size);
    if (trace)
        std::fprintf(stderr, "physics trace %016llx\n", static_cast<unsigned long long>(hash));
    return 0;
}
