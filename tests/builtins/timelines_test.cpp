// Timelines in a game played by the real runner: a looping timeline's moments at 0, 10 and 20
// run on the steps they name, and a moment that deletes its own timeline runs to its end while
// the timeline's later moment never runs.
#include <gtest/gtest.h>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST(TimeLineGame, MomentsLoopAndAMomentDeletesItsOwnTimeline)
{
    // The timeline pass comes before the step event, which counts the steps.
    const Lines expected = {
        "moment 0", "0", "deleting my timeline", "after delete, exists", "0",
        "moment 10", "10", "moment 20", "20",
        "moment 0", "21", "moment 10", "31", "moment 20", "41", "moment 0", "42",
    };
    Lines only = {"moment 0", "moment 10", "moment 20", "deleting my timeline", "after delete, exists",
                  "never runs", "0", "10", "20", "21", "31", "41", "42"};
    const GameRun run = PlayGame("timelines", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, only), expected) << run.output;
}

}  // namespace
