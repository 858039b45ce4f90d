// Motion in a game played by the real runner (tests/games/motion.game), printed step by step:
// friction and gravity, a path reversing at its ends with the end-of-path event, and the room's
// boundary events for an instance without a sprite.
#include <gtest/gtest.h>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST(MotionGame, FrictionGravityPathsAndRoomBoundaries)
{
    const GameRun run = PlayGame("motion", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    Lines lines;
    for (const std::string& line : run.lines)
        for (const char* prefix : {"step ", "fall ", "slide ", "walker ", "end of path ", "outside room ", "intersect "})
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
    // Per step: the boundary events (after motion), then the end step's prints. The faller's
    // speed grows by gravity 0.5 less friction 0.25; the slider loses 0.75 a step and stops;
    // the walker moves 0.34 of the 100-pixel line a step from x 50 and turns at 1.02 into 0.98
    // and at -0.04 into 0.04; the leaver (x 300, 10 a step) leaves at 330, turns at 340, comes
    // back to 310 and leaves again.
    const Lines expected = {
        "step 1 1", "fall 100.50 0.50", "slide 11.25 1.25", "walker 0.34 84",
        "step 2 2", "fall 101.25 0.75", "slide 11.75 0.50", "walker 0.68 118",
        "step 3 3", "end of path 0.98 -34", "outside room 330 330", "intersect 330 330",
        "fall 102.25 1", "slide 11.75 0", "walker 0.98 148",
        "step 4 4", "intersect 340 340", "fall 103.50 1.25", "slide 11.75 0", "walker 0.64 114",
        "step 5 5", "intersect 330 330", "fall 105 1.50", "slide 11.75 0", "walker 0.30 80",
        "step 6 6", "end of path 0.04 34", "fall 106.75 1.75", "slide 11.75 0", "walker 0.04 54",
        "step 7 7", "fall 108.75 2", "slide 11.75 0", "walker 0.38 88",
        "step 8 8", "fall 111 2.25", "slide 11.75 0", "walker 0.72 122",
        "step 9 9", "end of path 0.94 -34", "outside room 330 330", "intersect 330 330",
        "fall 113.50 2.50", "slide 11.75 0", "walker 0.94 144",
        "step 10 10",
    };
    EXPECT_EQ(lines, expected) << run.output;
}

}  // namespace
