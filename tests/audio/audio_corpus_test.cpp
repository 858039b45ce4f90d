// The WAV and Ogg fuzzers' corpora replayed: every input that once crashed them or found a
// new path runs cleanly (the sanitizer build checks the "cleanly").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../fuzz/ogg_fuzz_one.h"
#include "../../fuzz/wav_fuzz_one.h"

namespace {

template <typename F>
int Replay(const char* folder, F runOne)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus" / folder;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        runOne(bytes.data(), bytes.size());
        ++inputs;
    }
    return inputs;
}

TEST(AudioCorpus, EveryInputRunsCleanly)
{
    testing::internal::CaptureStdout();
    EXPECT_GT(Replay("wav", wav_fuzz::RunOne), 0);
    EXPECT_GT(Replay("ogg", ogg_fuzz::RunOne), 0);
    testing::internal::GetCapturedStdout();
}

} // namespace
