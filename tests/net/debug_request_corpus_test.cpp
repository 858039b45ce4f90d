// The debugger-request fuzzer's corpus replayed: every sequence of requests runs cleanly (the
// sanitizer build checks the "cleanly").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../fuzz/debug_request_fuzz_one.h"
#include "data/ds_tables.h"
#include "gamebuild/assembler.h"

namespace {

TEST(DebugRequestCorpus, EveryInputRunsCleanly)
{
    // DEBUG_REQUEST_SEEDS=DIR writes the seeds of the state commands (their watch blocks need
    // the assembler) before the replay.
    if (const char* dir = std::getenv("DEBUG_REQUEST_SEEDS"))
        ASSERT_TRUE(debug_request_fuzz::WriteSeeds(dir, gb::assemble("push.v global.n\ncall.i ds_list_size 0").words));
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/debug_request";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        debug_request_fuzz::RunOne(bytes.data(), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
    EXPECT_GT(g_DsLists.count, 0) << "the requests met the loaded game's structures";
}

}  // namespace
