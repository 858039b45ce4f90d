// The data-structure fuzzers' corpora replayed: text forms, JSON and secure map bytes that once
// crashed a target or found a new path run cleanly (the sanitizer build checks the "cleanly").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../fuzz/ds_fuzz_one.h"

namespace {

int Replay(const char* folder, void (*run)(const uint8_t*, size_t))
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus" / folder;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        run(bytes.data(), bytes.size());
        ++inputs;
    }
    return inputs;
}

TEST(DsCorpus, EveryInputRunsCleanly)
{
    EXPECT_GT(Replay("ds_text", ds_fuzz::RunText), 0);
    EXPECT_GT(Replay("ds_json", ds_fuzz::RunJson), 0);
    EXPECT_GT(Replay("ds_secure", ds_fuzz::RunSecure), 0);
}

TEST(DsCorpus, TheSecureSeedsLoad)
{
    JSON_InstallLinks();
    Platform_SetUDIDPaths("/nonexistent/machine-id", "/nonexistent/dbus-id");
    const std::filesystem::path seed = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/ds_secure/map";
    std::ifstream in(seed, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_GE(DsSecure_Load(bytes.data(), bytes.size()), 0);
    Ds_FreeAll();
    Platform_SetUDIDPaths(nullptr, nullptr);
}

}  // namespace
