// The physics fuzzer's corpus replayed through the physics built-ins: every input that once
// crashed them or found a new path must run cleanly (the sanitizer build checks the
// "cleanly").
#include <gtest/gtest.h>

#include "../../fuzz/physics_fuzz_one.h"
#include "../builtin_corpus_replay.h"

namespace {

TEST(PhysicsCorpus, EveryInputRunsCleanly)
{
    EXPECT_GE(ReplayBuiltinCorpus("physics", physics_fuzz::RunOne, true), 3);
}

}  // namespace
