// The Steam record fuzzer's corpus replayed: every input that once crashed the layer or found a
// new path must run cleanly (the sanitizer build checks the "cleanly").
#include <gtest/gtest.h>

#include "../../fuzz/steam_records_fuzz_one.h"
#include "../builtin_corpus_replay.h"

TEST(SteamCorpus, EveryRecordInputRunsCleanly)
{
    EXPECT_GE(ReplayBuiltinCorpus("steam_records", steam_fuzz::RunOne, true), 5);
}
