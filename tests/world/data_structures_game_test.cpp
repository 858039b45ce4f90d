// Games that use data structures, played by the runner: the map's bucket order and JSON, a
// sorted list and its text form, a JSON round trip, and the event going on after a missing
// structure's message; instance values looked up in an object-globals game.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

TEST(DataStructuresGame, PrintsOrdersTextsAndJson)
{
    const GameRun run = PlayGame("data_structures", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> expected = {
        "b",
        "abc",
        "a",
        "{ \"b\": 3.000000, \"abc\": 2.000000, \"a\": 1.000000 }",
        "1",
        "3",
        "a",
        "b",
        "2E0100000400000000000000000000000000F03F000000000000000000000840010000000100000061010000000100000062",
        "2E01000000000000",
        "{ \"l\": [ 1.000000, \"x\" ], \"n\": 3.000000 }",
        "Data structure with index does not exist.",
        "goes on after the error",
        "0",
    };
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

// An object-globals game finds an instance value in a list, a map and an array: the value
// added, one found apart that names the same instance, never the instance's id or another one.
TEST(DataStructuresGame, FindInstanceValuesByTheInstanceTheyName)
{
    const GameRun run = PlayGame("instance_lookups", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> expected = {
        "list 0",       "found 0",        "by id -1", "other -1", "map here",       "size 1", "exists 1",
        "exists by id 0", "exists other 0", "left 0",   "arrays 1", "arrays other 0", "done",
    };
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

}  // namespace
