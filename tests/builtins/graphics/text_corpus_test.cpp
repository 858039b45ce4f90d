// The text fuzzer's corpus replayed through the string built-ins: every input that once
// crashed them or found a new path must run cleanly (the sanitizer build checks the
// "cleanly").
#include <gtest/gtest.h>

#include "../../../fuzz/text_fuzz_one.h"
#include "../../builtin_corpus_replay.h"

namespace {

TEST(TextCorpus, EveryInputRunsCleanly)
{
    EXPECT_GE(ReplayBuiltinCorpus("text", text_fuzz::RunOne, true), 3);
}

}  // namespace
