// The physics fuzzer's corpus replayed through the physics built-ins: every input that once
// crashed them or found a new path must run cleanly (the sanitizer build checks the
// "cleanly").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../fuzz/physics_fuzz_one.h"

namespace {

TEST(PhysicsCorpus, EveryInputRunsCleanly)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/physics";
    const ScriptErrorLink saved = g_ScriptErrorLink;
    Function_FreeTable();
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        testing::internal::CaptureStdout();
        physics_fuzz::RunOne(bytes.data(), bytes.size());
        testing::internal::GetCapturedStdout();
        ++inputs;
    }
    g_ScriptErrorReporter = nullptr;
    ReleaseErrorText(g_LastErrorText);
    g_LastErrorText = nullptr;
    g_ErrorOccurred = false;
    g_ScriptErrorLink = saved;
    Function_FreeTable();
    EXPECT_GE(inputs, 3);
}

}  // namespace
