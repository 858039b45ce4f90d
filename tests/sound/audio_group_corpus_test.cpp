// The audio-group fuzzer's corpus replayed: every group file loads (or is refused), prepares and
// plays cleanly (the sanitizer build checks the "cleanly").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../fuzz/audio_group_fuzz_one.h"

namespace {

TEST(AudioGroupCorpus, EveryInputRunsCleanly)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/audio_group";
    int inputs = 0;
    testing::internal::CaptureStdout();
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        audio_group_fuzz::RunOne(bytes.data(), bytes.size());
        ++inputs;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(inputs, 1);
    EXPECT_NE(out.find("Audio group 1 -> Loading..."), std::string::npos) << out;   // the seed loads
    EXPECT_NE(out.find("Format error loading audiogroup1.dat"), std::string::npos) << out;
}

} // namespace
