// The HTTP fuzzer's corpus replayed: header and body pieces, response and result codes and
// header maps through the callbacks, the completion step and the three completions, with no
// crash and no sanitizer report in the sanitizer build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../fuzz/http_fuzz_one.h"

namespace {

TEST(HttpCorpus, EveryInputRunsThrough)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/http";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        http_fuzz::RunOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    EXPECT_GT(count, 0);
    EXPECT_EQ(HTTP_ActiveRequest(), nullptr);
}

}  // namespace
