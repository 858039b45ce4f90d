// A game played by the runner asks ds_list collision queries over four boxes at x = 0, 40,
// 20 (y = 0) and at (100, 100): nearest-first from each query's reference point (a
// rectangle's centre, a line's first end, a circle's centre) or in the order found, appended
// after what the list held; a missing list is reported and nothing is counted; the position
// queries.
#include <gtest/gtest.h>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST(CollisionQueryBuiltins, ListsInOrderFromTheirReferencePoints)
{
    const Lines expected = {
        // From (25, 5): the box at 20, then 40, then 0; after the -1 the list held.
        "rectangle nearest first", "3", "4", "-1", "100003", "100002", "100001",
        // Corners given the other way round; ids in the object's list order.
        "rectangle as found", "3", "100001", "100002", "100003",
        // From (50, 8), the line's first end.
        "line from its first end", "3", "100002", "100003", "100001",
        // From (32, 8): the box at 40 is nearer than the one at 20.
        "circle from its centre", "2", "100002", "100003",
        "missing list", "Data structure with index does not exist.", "0",
        // instance_position does not take -1 for self.
        "position self", "-4", "position meeting", "1", "1",
    };
    const GameRun run = PlayGame("collision_queries", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

}  // namespace
