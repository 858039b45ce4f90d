// The save fuzzer's corpus replayed: every input, as a saved game or a high-score file, keeps
// the running game as the fuzzer demands (refused means unchanged).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../../fuzz/game_save_fuzz_one.h"

TEST(GameSaveCorpus, EveryInputIsRefusedUnchangedOrTakenAndRestored)
{
    ASSERT_TRUE(game_save_fuzz::Enter());
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/game_save";
    int inputs = 0, taken = 0, scores = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        testing::internal::CaptureStdout();
        bool loaded = false;
        EXPECT_TRUE(game_save_fuzz::RunOne(bytes.data(), bytes.size(), &loaded)) << entry.path().filename();
        testing::internal::GetCapturedStdout();
        taken += loaded;
        scores += !bytes.empty() && (bytes[0] & 1);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
    EXPECT_GE(taken, 2) << "the seeds themselves load";
    EXPECT_GE(scores, 1) << "high-score files are among the inputs";
}
