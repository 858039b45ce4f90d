// The Draw-event switch in a game made by our tools: no Draw event runs while it is off.
#include <gtest/gtest.h>

#include "world/game_run_support.h"

namespace {

TEST(DrawEventGame, NoDrawEventRunsWhileSwitchedOff)
{
    GameRun run = PlayGame("drawevent", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    // Off in step 1, on again in step 3 (that frame draws), the game ends in step 5.
    const std::vector<std::string> want = {"1", "2", "3", "drawn", "4", "drawn", "5"};
    EXPECT_EQ(GameLines(run, {"1", "2", "3", "4", "5", "drawn"}), want) << run.output;
}

}  // namespace
