// A game built from drag-and-drop actions, played by the real runner: each check prints a
// label and then what the action did.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ActionBuiltins, MotionInstancesAndTests)
{
    const Lines expected = {
        // The relative flag moves self; the create event of the instance it makes starts with
        // the flag clear, and the flag is set again after it; the next event starts clear.
        "moved x", "10", "probe relative", "0", "relative after create", "1",
        "linear x", "12", "potential y", "1.00",
        // Relative gravity twice from direction 0: the direction is not wrapped.
        "gravity direction", "540", "gravity", "1",
        // A running alarm adds; a stopped one takes the steps; alarm 12 is ignored.
        "alarm 0", "15", "alarm 1", "10",
        "move speed", "0", "unchanged speed", "3", "Wrong argument to action_move().",
        // Speed and direction are set before the create event runs.
        "created speed", "4", "created direction", "90",
        "Creating instance for non-existing object: 99",
        // Only the existing object among the four is made; none existing makes nothing.
        "random made", "5", "fewer than 6", "1", "exactly 5", "1", "more than 5", "0",
        "aligned 64 96", "1", "aligned 64 97", "0", "aligned no grid", "1",
        "a below b", "1", "close reals equal", "1", "dice 1", "1", "dice half", "1",
        "script result", "55", "parent user 0",
        "has previous", "0", "has next", "1", "step relative", "0",
        "last has previous", "1", "last has next", "0",
    };
    const GameRun run = PlayGame("actions", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;

    // 20,000 throws of a two-sided die with a fixed seed: within 2% of 1001 in 2,000.
    auto at = std::find(run.lines.begin(), run.lines.end(), "dice 2 hits");
    ASSERT_NE(at, run.lines.end());
    ASSERT_NE(at + 1, run.lines.end());
    const double share = std::stod(*(at + 1)) / 20000.0;
    EXPECT_NEAR(share, 1001.0 / 2000.0, 0.02 * 1001.0 / 2000.0);
}

TEST(ActionBuiltins, ScoreParticlesAndHost)
{
    const Lines expected = {
        // Lives 3 to 0 sends the event once; 0 to -1 sends nothing. Relative health -10 at 5.
        "no more lives", "lives", "-1", "no more health", "health", "-5",
        "relative score", "15", "score below 100", "1", "lives equal -1", "1",
        "show score", "1", "caption lives", "L:", "show lives", "0", "caption health", "H:",
        // No emitter right after the system is made; slot 16 does nothing.
        "The particle emitter must first be created.", "particles", "10", "cleared", "0",
        "Failed to open the webpage.", "cd present", "1", "cd playing", "0",
        // A game on legacy sounds.
        "Trying to play non-existing sound.", "Trying to stop non-existing sound.", "missing sound playing", "0",
    };
    const GameRun run = PlayGame("actions_flow", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

}  // namespace
