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
    if (const char* dir = std::getenv("DEBUG_REQUEST_SEEDS")) {
        debug_request_fuzz::SeedBlocks blocks;
        blocks.pushGlobal = gb::assemble("push.v global.n\ncall.i ds_list_size 0").words;
        blocks.countdown = gb::assemble("push.i 300\nconv.i.v\nturn:\npush.e 1\nsub.i.v\ndup.v 0\nconv.v.b\n"
                                        "bt turn").words;
        blocks.spin = gb::assemble("spin:\nb spin").words;
        blocks.withAll = gb::assemble("push.i -3\npushenv over\nagain:\npush.i 1\nconv.i.v\npopz.v\nover:\n"
                                      "popenv again\npush.i 7\nconv.i.v").words;
        ASSERT_TRUE(debug_request_fuzz::WriteSeeds(dir, blocks));
    }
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
