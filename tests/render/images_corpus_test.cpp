// The image fuzzer's corpus replayed through the readers: every input that found a new path
// decodes or is refused cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/images_fuzz_one.h"

TEST(ImagesCorpus, EveryInputDecodesOrIsRefusedCleanly)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/images";
    int inputs = 0, decoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        if (images_fuzz::DecodeOne(bytes.data(), bytes.size())) ++decoded;
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
    EXPECT_GE(decoded, 5) << "the seeds themselves decode";
}
