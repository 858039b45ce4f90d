// A version-2 game made by our tools: every view of its stored room owns a camera of its own,
// made after the default camera, and the running copy of the room owns clones of them; the real
// runner plays it on the virtual display.
#include <gtest/gtest.h>

#include "world/game_run_support.h"

namespace {

TEST(CameraGame, EveryViewOwnsACameraAfterTheDefaultOne)
{
    GameRun run = PlayGame("cameras", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    // default camera; running views 0 and 7; camera 1's width; camera 8's height; the width of
    // view 0's clone; camera 17
    const std::vector<std::string> want = {"0", "9", "16", "100", "57", "100", "-1"};
    EXPECT_EQ(GameLines(run, want), want)
        << run.output;
}

}  // namespace
