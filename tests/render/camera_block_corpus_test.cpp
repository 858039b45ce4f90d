// The camera-block fuzzer's corpus replayed: every input reads without breaking the cameras' ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/camera_block_fuzz_one.h"

// Feeds each file of the corpus folder as raw bytes to the fuzzer's own entry point, which answers
// whether the input passed and how many cameras it loaded.
TEST(CameraBlockCorpus, EveryInputKeepsTheIdsUniqueAndAscending)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/camera_block";
    int inputs = 0, withCameras = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        int32_t loaded = 0;
        EXPECT_TRUE(camera_block_fuzz::RunOne(bytes.data(), bytes.size(), &loaded)) << entry.path().filename();
        if (loaded > 0) ++withCameras;
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
    // An input that loads no camera has no ids to clash, so some must load cameras.
    EXPECT_GE(withCameras, 2) << "the seeds themselves hold cameras";
}
