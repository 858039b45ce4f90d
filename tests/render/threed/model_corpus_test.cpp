// The model fuzzer's corpus replayed: every input loads or is refused cleanly, and is drawn,
// saved and loaded back without fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../../fuzz/model_fuzz_one.h"

TEST(ModelCorpus, EveryInputLoadsOrIsRefusedCleanly)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/model";
    int inputs = 0, loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        if (model_fuzz::LoadOne(bytes.data(), bytes.size()) > 0) ++loaded;
        ++inputs;
    }
    model_fuzz::StopRecordedBackend();
    EXPECT_GT(inputs, 0);
    EXPECT_GE(loaded, 5) << "the seeds themselves load";
}
