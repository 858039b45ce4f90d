// The file-text fuzzer's corpus replayed through the text-file, INI, CSV and base64 readers:
// every input that once crashed them or found a new path must run cleanly (the sanitizer
// build checks the "cleanly").
#include <gtest/gtest.h>

#include "../../fuzz/file_text_fuzz_one.h"
#include "../builtin_corpus_replay.h"

namespace {

TEST(FileTextCorpus, EveryInputRunsCleanly)
{
    EXPECT_GE(ReplayBuiltinCorpus("file_text", file_text_fuzz::RunOne, false), 3);
}

}  // namespace
