// The fuzzer's corpus replayed through the loader: every input that once crashed it or found
// a new path must load or be refused cleanly (the sanitizer build checks the "cleanly").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../../fuzz/loader_fuzz_one.h"

namespace {

TEST(LoaderCorpus, EveryInputLoadsOrIsRefusedCleanly)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/loader";
    int inputs = 0, loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        if (loader_fuzz::LoadOne(bytes.data(), bytes.size()))
            ++loaded;
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
    EXPECT_GE(loaded, 5) << "the seeds themselves load";
}

} // namespace
