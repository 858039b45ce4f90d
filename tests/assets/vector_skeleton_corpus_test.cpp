// The vector and skeleton fuzzers' corpora replayed through their readers: every input that
// found a new path is read, drawn and tested, or refused cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/skeleton_fuzz_one.h"
#include "../../fuzz/vector_fuzz_one.h"

namespace {

template <bool (*One)(const uint8_t*, size_t)>
int Replay(const char* folder, int* inputs)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus" / folder;
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        if (One(bytes.data(), bytes.size()))
            ++read;
        ++*inputs;
    }
    return read;
}

TEST(VectorSkeletonCorpus, EveryInputIsReadOrRefusedCleanly)
{
    int inputs = 0;
    EXPECT_GE((Replay<vector_fuzz::ReadOne>("vector", &inputs)), 4) << "the seeds themselves are read";
    EXPECT_GE((Replay<skeleton_fuzz::ReadOne>("skeleton", &inputs)), 1) << "the seed itself is read";
    EXPECT_GT(inputs, 5);
}

}  // namespace
