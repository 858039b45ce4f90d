// The JSON.parse fuzzer's corpus replayed inside a loaded object-globals game: every input that
// once found a new path parses (or throws its SyntaxError) and is written back cleanly (the
// sanitizer build checks the "cleanly").
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../../fuzz/json_parse_fuzz_one.h"
#include "world/objects/js_support.h"

namespace {

class JsonCorpus : public JsTest {};

TEST_F(JsonCorpus, EveryInputRunsCleanly)
{
    JSON_InstallLinks();
    Load();
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/json_parse";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        json_fuzz::RunOne(bytes.data(), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

} // namespace
