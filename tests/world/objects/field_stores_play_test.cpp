// The variables an object-globals game fills, every way it fills them, are ordinary properties
// of their objects: a later write through a value naming the object reaches them, and
// Object.keys, for-in and JSON.stringify list them. One row per way the field was filled (the
// game field_stores prints a line per row): the value read back after the write, and the
// attributes Object.getOwnPropertyDescriptor gives (an instance's variables are its own
// properties too). A frozen struct still refuses the write; a declaring store (pop's reference
// bit 28) makes its field not configurable, whichever way it stores.
//
// What a game made of an object holds for every store: the table of targets x restrictions x
// routes (scr_table), each storing into an existing field e and a new field n. And a built-in
// instance variable's name met on a struct's self is the struct's own field, while a global
// built-in stays the game's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

struct FieldRow {
    const char* label;
    const char* value;   // o[name] after the write through a value
    const char* attrs;   // enumerable, configurable, writable (1 or 0)
};

const FieldRow kRows[] = {
    {"create", "50", "1 1 1"},        // set in the holder's create event
    {"step", "70", "1 1 1"},          // set in its step event, which ran before the write
    {"ctor", "5", "1 1 1"},           // a constructor's self.v = n
    {"method", "5", "1 1 1"},         // a struct's method's self.w = n * 2
    {"with", "40", "1 1 1"},          // set inside with (p)
    {"this", "11", "1 1 1"},          // set through @@This@@, then through self with 1 + a
    {"object", "33", "1 1 1"},        // set through an object index
    {"id", "31", "1 1 1"},            // set through an instance id
    {"instance_set", "30", "1 1 1"},  // set by variable_instance_set
    {"other", "32", "1 1 1"},         // set through other in a with-block
    {"argument", "7", "1 1 1"},       // an argument stored by an inner function: arguments[0]
    {"frozen", "1", "1 0 0"},         // Object.freeze: the write is refused
    // Declared (bit 28) through self, a value, a key (one the name table held, and one it did
    // not until the store made it), the global object and an object index.
    {"declared_self", "9", "1 0 1"},
    {"declared_value", "9", "1 0 1"},
    {"declared_key", "9", "1 0 1"},
    {"declared_new_key", "9", "1 0 1"},
    {"declared_global", "9", "1 0 1"},
    {"declared_object", "9", "1 0 1"},
    {"load", "60", "1 1 1"},          // restored by a load
    {"load_global", "80", "1 1 1"},   // a global restored by a load
};

// The table's axes, in the game's loop order (scr_table): every route reaches the struct and
// the constructor's object, the last two (an object index, an instance id) only instances.
const char* const kTargets[] = {"struct", "ctor", "instance"};
enum Restriction { FREEZE, SEAL, PREVENT_EXTENSIONS, WRITABLE_FALSE, ACCESSOR };
const char* const kRestrictions[] = {"freeze", "seal", "prevent_extensions", "writable_false", "accessor"};
const char* const kRoutes[] = {"value", "key", "with", "other", "object", "id"};

// A table line: "tbl TARGET RESTRICTION ROUTE e E n N sealed S frozen F", then " json J".
struct TableLine {
    std::string head;   // up to the JSON
    std::string json;
};

// What every route must leave: the existing e (1) is written (2) unless it is not writable, an
// accessor's setter taking the value (its getter then reads 2, and the property stays an
// accessor); the new n is made (2) only on an object that stays extensible.
TableLine Expected(const char* target, Restriction k, const char* route)
{
    const bool eWritten = k == SEAL || k == PREVENT_EXTENSIONS || k == ACCESSOR;
    const bool nMade = k == WRITABLE_FALSE || k == ACCESSOR;
    const bool sealed = k == FREEZE || k == SEAL;
    const bool frozen = k == FREEZE;
    const std::string e = eWritten ? "2" : "1";
    TableLine line;
    line.head = std::string("tbl ") + target + " " + kRestrictions[k] + " " + route + " e " + e + " n " +
                (nMade ? "2" : "undefined") + " sealed " + (sealed ? "1" : "0") + " frozen " + (frozen ? "1" : "0");
    line.json = std::string("\"e\": ") + (k == ACCESSOR ? "{ }" : e + ".000000") + (nMade ? ", \"n\": 2.000000" : "");
    return line;
}

// The line of the run that starts with head, or "".
std::string LineStarting(const GameRun& run, const std::string& head)
{
    for (const std::string& l : run.lines)
        if (l.compare(0, head.size(), head) == 0)
            return l;
    return "";
}

class FieldStores : public PlayingTest<testing::Test> {
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv("DISPLAY") == nullptr)
            return;
        s_home = new ScratchHome;   // the game saves and loads below it
        s_run = new GameRun(PlayGame("field_stores", {"-noerrors"}));
    }
    static void TearDownTestSuite()
    {
        delete s_run;
        delete s_home;
        s_run = nullptr;
        s_home = nullptr;
    }
    static ScratchHome* s_home;
    static GameRun* s_run;
};
ScratchHome* FieldStores::s_home = nullptr;
GameRun* FieldStores::s_run = nullptr;

TEST_F(FieldStores, FieldsTakeWritesThroughValuesAndAreListed)
{
    // The holder's built-in x is read through a value before the rows and after the load.
    std::vector<std::string> expected = {"x 10"};
    for (const FieldRow& row : kRows)
        expected.push_back(std::string(row.label) + " " + row.value + " keys 1 forin 1 json 1 attrs " + row.attrs);
    expected.push_back("load x 10");
    expected.push_back("done");

    EXPECT_EQ(s_run->status, 0) << s_run->output;
    EXPECT_EQ(GameLines(*s_run, expected), expected) << s_run->output;
}

// Freeze, seal, preventExtensions and a field defined not writable refuse a store through self,
// with, other, an object index or an instance id as they refuse one through a value or a key:
// silently, the game going on; a field defined as an accessor takes every store through its
// setter. An instance's JSON holds its built-in accessors too: only its
// own fields e and n are compared.
TEST_F(FieldStores, WhatTheGameMadeOfAnObjectHoldsForEveryStore)
{
    for (const char* target : kTargets)
        for (int k = FREEZE; k <= ACCESSOR; ++k)
            for (const char* route : kRoutes) {
                const bool instance = std::string(target) == "instance";
                if (!instance && (std::string(route) == "object" || std::string(route) == "id"))
                    continue;
                const TableLine want = Expected(target, Restriction(k), route);
                const std::string got = LineStarting(*s_run, want.head + " json ");
                SCOPED_TRACE(want.head);
                ASSERT_FALSE(got.empty()) << "no line; the run printed:\n" << s_run->output;
                const std::string json = got.substr(want.head.size() + 6);
                if (!instance) {
                    EXPECT_EQ(json, "{ " + want.json + " }");
                } else {
                    EXPECT_NE(json.find(want.json), std::string::npos) << json;
                    if (k != WRITABLE_FALSE && k != ACCESSOR)
                        EXPECT_EQ(json.find("\"n\""), std::string::npos) << json;
                }
            }
    EXPECT_EQ(s_run->status, 0) << s_run->output;
}

// A frozen instance's built-in x stays an accessor: a store through a key and one through self
// in with both run its setter. A struct's field named x, which the game's code names by the
// built-in's index, is the struct's own inside with, in a constructor and in a method; score
// met on the struct's self is still the game's score (the struct gains no field).
TEST_F(FieldStores, BuiltinNamesOnInstancesAndStructs)
{
    const std::vector<std::string> expected = {
        "frozen_x 1 5 6",
        "ctor_x 3 { \"x\": 3.000000 }",
        "method_x 4 3 { \"x\": 3.000000 }",
        "score 11 undefined",
    };
    EXPECT_EQ(GameLines(*s_run, expected), expected) << s_run->output;
    // The with-block's x is the literal's own property, not a second one (the map's order of
    // the two is the slots').
    const std::string with = LineStarting(*s_run, "with_x ");
    EXPECT_TRUE(with == "with_x 5 6 { \"x\": 6.000000, \"a\": 1.000000 }" ||
                with == "with_x 5 6 { \"a\": 1.000000, \"x\": 6.000000 }")
        << s_run->output;
}

} // namespace
