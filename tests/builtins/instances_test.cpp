// A game played by the real runner asks its instances questions over four steps: counts, finds
// and nearest searches that skip deactivated instances, the ends of the active list, the
// not-me rule, region edges, exception lists, user and inherited events, variables by name,
// object parents with the cycle error, and a room made at run time whose added instance gets
// the next id when the room is entered.
#include <gtest/gtest.h>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST(InstanceBuiltins, AGameAsksItsInstances)
{
    const Lines expected = {
        // obj_child's create: its user event 0 inherits the parent's; the parent's user event 2
        // (reached from the child) has no parent to inherit from.
        "child user 0", "parent user 0", "no parent: nothing inherited",
        // Step 1: b1 deactivated; b2 and b3 at the same distance from (25, 25): the first wins.
        "number b", "2", "exists b1", "0", "exists b", "1", "find b 0", "100002", "find b 2", "-4",
        "nearest", "100002", "furthest", "100002", "nearest self", "-4",
        "id_get -1", "-4", "id_get count", "-4", "id_get last", "100011",
        // Step 2: everything but self deactivated.
        "all after deactivate_all", "1", "self exists", "1", "b exists", "0",
        // Step 3: b2's box (the point 20, 20) touches the region's corner; b1 is inside; b2 is
        // back by its point; an object in both exception lists is deactivated.
        "all again", "5", "b2 touching", "0", "b3 outside", "1", "b1 inside", "0", "b2 back", "1",
        "b1 still", "0", "b in both lists", "0", "ctl kept", "1",
        // Step 4.
        "user 3", "global get", "7", "global exists", "1", "global x", "undefined", "global exists x", "0",
        "instance hp", "5", "instance x", "30", "instance self x", "undefined", "exists hp", "1", "exists mp", "0",
        "names b2", "{  }", "names b3", "{ { hp },  }", "child of parent", "1", "parent of child", "0",
        "Creating a cycle in the parent relation.", "parent after cycle", "-1",
        // The room made at run time: the definition's id is the next one, and entering the
        // room makes the instance with it.
        "new id", "100012", "new instance", "100012",
    };
    Lines only(expected.begin(), expected.end());
    const GameRun run = PlayGame("instances", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, only), expected) << run.output;
}

}  // namespace
