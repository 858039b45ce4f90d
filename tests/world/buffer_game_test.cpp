// The runner plays tests/games/buffers.game with HOME in a temporary directory: every buffer
// type through bytecode, a file saved into the save area and loaded again (its digest agrees
// with md5sum), and reading a deleted buffer ends the game with its error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

std::string Md5sum(const std::string& path)
{
    std::string out;
    if (FILE* p = popen(("md5sum " + path).c_str(), "r")) {
        char line[128] = {};
        if (fgets(line, sizeof line, p))
            out.assign(line, 32);
        pclose(p);
    }
    return out;
}

TEST(BufferGame, EveryBufferTypeThroughBytecode)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    char home[] = "/tmp/rt_buffer_game_XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const char* previous = std::getenv("HOME");
    const std::string saved = previous ? previous : "";
    setenv("HOME", home, 1);
    GameRun run = PlayGame("buffers", {"-noerrors"});
    if (previous)
        setenv("HOME", saved.c_str(), 1);
    std::erase_if(run.lines, [](const std::string& line) { return line.starts_with("SavePrePend "); });

    // From "size" on: the grow buffer's size and position, the values read back, the fixed,
    // wrap, fast and vertex buffers, the reloaded file, digests, base64 and compression.
    const std::vector<std::string> expected = {
        "size", "64", "43", "0", "44", "-3", "65535", "-1", "4294967295", "-1", "0.50", "1.25", "1", "hello",
        "5000000000", "ab",
        "0", "-2",                     // fixed: u32 fits, then no room
        "0", "0", "0", "2", "13090",   // wrap: three u32, position 2, u16 across the end
        "-4", "0", "7",                // fast
        "4", "4",                      // vertex type, alignment 3 -> 4
        "reloaded", "64",
    };
    size_t at = 0;
    while (at < run.lines.size() && run.lines[at] != "size")
        ++at;
    ASSERT_LT(at + expected.size() + 5, run.lines.size()) << run.output;
    EXPECT_EQ(std::vector<std::string>(run.lines.begin() + at, run.lines.begin() + at + expected.size()), expected)
        << run.output;
    at += expected.size();
    const std::string file = std::string(home) + "/.config/buffers/saved.bin";
    EXPECT_EQ(run.lines[at], Md5sum(file)) << run.output;
    EXPECT_EQ(run.lines[at + 1].size(), 40u);
    EXPECT_EQ(run.lines[at + 2], "LP3///////8=");   // 44, -3, 65535, -1 as bytes
    EXPECT_EQ(run.lines[at + 3], "64");             // compressed and inflated again
    EXPECT_EQ(run.lines[at + 4], "0");              // buffer_exists(99)

    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Illegal Buffer Index 1"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("not reached"), std::string::npos);
    std::system((std::string("rm -rf ") + home).c_str());
}

} // namespace
