// The achievement-cache and purchase-event fuzzers' corpora replayed: every input that once
// crashed them or found a new path must run cleanly (the sanitizer build checks the "cleanly").
#include <gtest/gtest.h>

#include "../../fuzz/achievement_cache_fuzz_one.h"
#include "../../fuzz/iap_events_fuzz_one.h"
#include "../builtin_corpus_replay.h"

namespace {

TEST(ServicesCorpus, EveryCacheInputReadsBackTheSame)
{
    EXPECT_GE(ReplayBuiltinCorpus("achievement_cache", achievement_fuzz::RunOne, false), 4);
}

TEST(ServicesCorpus, EveryPurchaseInputRunsCleanly)
{
    EXPECT_GE(ReplayBuiltinCorpus("iap_events", iap_fuzz::RunOne, true), 3);
}

}  // namespace
