// The variables an object-globals game fills, every way it fills them, are ordinary properties
// of their objects: a later write through a value naming the object reaches them, and
// Object.keys, for-in and JSON.stringify list them. One row per way the field was filled (the
// game field_stores prints a line per row): the value read back after the write, and the
// attributes Object.getOwnPropertyDescriptor gives ("none" for an instance, which has no own
// property operation to ask). A frozen struct still refuses the write; a declaring store (pop's
// reference bit 28) makes its field not configurable, whichever way it stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

struct FieldRow {
    const char* label;
    const char* value;   // o[name] after the write through a value
    const char* attrs;   // enumerable, configurable, writable (1 or 0), or "none"
};

const FieldRow kRows[] = {
    {"create", "50", "none"},         // set in the holder's create event
    {"step", "70", "none"},           // set in its step event, which ran before the write
    {"ctor", "5", "1 1 1"},           // a constructor's self.v = n
    {"method", "5", "1 1 1"},         // a struct's method's self.w = n * 2
    {"with", "40", "none"},           // set inside with (p)
    {"this", "11", "1 1 1"},          // set through @@This@@, then through self with 1 + a
    {"object", "33", "none"},         // set through an object index
    {"id", "31", "none"},             // set through an instance id
    {"instance_set", "30", "none"},   // set by variable_instance_set
    {"other", "32", "none"},          // set through other in a with-block
    {"argument", "7", "1 1 1"},       // an argument stored by an inner function: arguments[0]
    {"frozen", "1", "1 0 0"},         // Object.freeze: the write is refused
    // Declared (bit 28) through self, a value, a key (one the name table held, and one it did
    // not until the store made it), the global object and an object index.
    {"declared_self", "9", "none"},
    {"declared_value", "9", "1 0 1"},
    {"declared_key", "9", "1 0 1"},
    {"declared_new_key", "9", "1 0 1"},
    {"declared_global", "9", "1 0 1"},
    {"declared_object", "9", "none"},
    {"load", "60", "none"},           // restored by a load
    {"load_global", "80", "1 1 1"},   // a global restored by a load
};

class FieldStores : public PlayingTest<testing::Test> {};

TEST_F(FieldStores, FieldsTakeWritesThroughValuesAndAreListed)
{
    ScratchHome home;   // the game saves and loads below it
    // The holder's built-in x is read through a value before the rows and after the load.
    std::vector<std::string> expected = {"x 10"};
    for (const FieldRow& row : kRows)
        expected.push_back(std::string(row.label) + " " + row.value + " keys 1 forin 1 json 1 attrs " + row.attrs);
    expected.push_back("load x 10");
    expected.push_back("done");

    const GameRun run = PlayGame("field_stores", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

} // namespace
