// The runner plays tests/games/async_buffers.game with HOME in a temporary directory: saves
// outside and inside a group land under default/ and <group>/ and each request ends in one
// event 72 in the next frame; loads started by the handler run in the same frame; a missing
// file and a buffer deleted before its load give status 0 and leave buffers alone; a fixed
// buffer grows to the file's size. A bad buffer index ends the game with its error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

TEST(BufferAsyncGame, SavesAndLoadsEndInOneEventEach)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    ScratchHome home;
    const GameRun run = PlayGame("async_buffers", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines;
    for (const std::string& line : run.lines)
        if (!line.starts_with("LOAD: ") && !line.starts_with("SavePrePend ") && !line.starts_with("Total memory"))
            lines.push_back(line);
    // Requests are linked at the head of the list, so a frame dispatches the newest first.
    const std::vector<std::string> expected = {
        "save 0",
        "in group -1",
        "in group -1",
        "group 1",
        "option 1",
        "option 0",
        "unknown option nosuch passed to F_BUFFER_Async_Group_Option",
        "option 0",
        "event frame 1 id 1 status 1 error 0",
        "event frame 1 id 0 status 1 error 0",
        "load 2",
        "load 3",
        "load 4",
        "load group 5",
        "event frame 1 id 5 status 1 error 0",
        "event frame 1 id 4 status 0 error 0",   // its buffer was deleted
        "event frame 1 id 3 status 0 error 0",   // missing.bin
        "event frame 1 id 2 status 1 error 0",
        "ten into fixed 4: size 10 last 57",
        "missing kept 119 size 4",
        "group load 5 48 57",
        "after async_load -1",
        "after map exists 0",
    };
    size_t at = 0;
    while (at < lines.size() && lines[at] != "save 0")
        ++at;
    ASSERT_LE(at + expected.size(), lines.size()) << run.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(at), lines.begin() + long(at + expected.size())),
              expected)
        << run.output;
    const std::string area = home.path + "/.config/async_buffers/";
    EXPECT_EQ(FileText(area + "default/ten.bin"), "0123456789");
    EXPECT_EQ(FileText(area + "grp/two.bin"), "01");
    EXPECT_EQ(FileText(area + "grp/three.bin"), "789");   // offset 7, size 100 clamped
}

TEST(BufferAsyncGame, ABadBufferIndexEndsTheGame)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    ScratchHome home;
    const GameRun run = PlayGame("async_buffer_errors", {"-noerrors"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Illegal Buffer Index 99"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("not reached"), std::string::npos) << run.output;
}

}  // namespace
