// Built-in variables' names reached the ways an object-globals game reaches them besides an
// instance's own code: a read, a store and a compound store through an instance value, arrays
// of both kinds, a struct's fields, a constructor's own fields, bw, the global scope chain,
// Object.create, a global of a built-in's name, and the same after a save and a load. The
// instance-context rows guard that the name still reaches the built-in there. One row per line
// the game builtin_properties prints, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

struct PropertyRow {
    const char* label;
    const char* value;
};

const PropertyRow kRows[] = {
    {"p.x", "40"},                // the enemy's x through a value
    {"p.x=", "5"},                // p.x = 5, read back by variable_instance_get
    {"with", "5"},                // with (p) x
    {"obj_enemy.x", "5"},         // through the object index
    {"p.direction", "10"},        // p.direction += 10
    {"arr[0].x", "5"},            // a script array's element
    {"Array[0].x", "5"},          // an object-runtime Array's element
    {"pt.x", "3"},                // {x: 3, score: 7}
    {"pt.score", "7"},
    {"pt.x+=", "4"},              // pt.x += 1
    {"ctor.score", "5"},          // a constructor's self.score = 5: the object's field
    {"ctor.room", "1"},           // and its self.room = 1
    {"score", "0"},               // the game's score untouched
    {"bw.room_speed", "60"},      // the built-in through bw's accessor
    {"scope.room_speed", "60"},   // along the global scope chain
    {"create.x", "1"},            // Object.create({}, {x: {value: 1}}).x
    {"global.speed", "5"},        // global.speed = 5 read back
    {"own.x", "8"},               // obj_ctrl's own x += 1 (placed at 7)
    {"own.speed", "2"},           // its own speed = 2, read back
    {"room", "0"},                // the next frame: still the first room
    {"load.q.x", "5"},            // after a save and a load, through a value
    {"load.q.x=", "60"},          // q.x = 60 moved the instance
};

class BuiltinProperties : public PlayingTest<testing::Test> {};

TEST_F(BuiltinProperties, BuiltinNamesWorkThroughValuesStructsAndTheScopeChain)
{
    ScratchHome home;   // the game saves and loads below it
    std::vector<std::string> expected;
    for (const PropertyRow& row : kRows)
        expected.push_back(std::string(row.label) + " " + row.value);
    expected.push_back("done");
    // The line of the second room is looked for too: a constructor's self.room = 1 that set the
    // built-in would show it.
    std::vector<std::string> looked_for = expected;
    looked_for.push_back("moved to rm_other");

    const GameRun run = PlayGame("builtin_properties", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, looked_for), expected) << run.output;
}

} // namespace
