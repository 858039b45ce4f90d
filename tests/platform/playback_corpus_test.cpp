// The playback fuzzer's corpus replayed: every input plays back, types and loads as a saved
// block without a fault (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../fuzz/playback_fuzz_one.h"

namespace {

TEST(PlaybackCorpus, EveryInputPlaysCleanly)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/playback";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        playback_fuzz::PlayOne(bytes.data(), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
