// What an object-globals game made of an object holds for every route and every copy (the game
// frozen_copies prints a line per row):
// - an element store into an Array a field holds changes the Array, not the field: a frozen
//   holder's Array takes it through self, with and an object index as array_set takes it, in
//   place, even where copying on write would have put another Array into the field (the Array
//   shared with another variable, which then sees the store too, as with array_set). A store
//   through the Array's value copies on write for the value whatever the holder is, as before;
// - a constructor's body that stores x as its own variable, run with an instance as self, moves
//   the instance whether or not its accessors were made;
// - instance_copy and a persistent instance carried into the next room are as frozen, sealed
//   and extensible as their source, and every store route agrees with what isFrozen, isSealed
//   and isExtensible answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

std::vector<std::string> ExpectedArrayRows()
{
    enum { FREEZE, SEAL, NOTHING };
    enum { SELF, WITH, OBJECT_INDEX, VALUE, ARRAY_SET };
    std::vector<std::string> rows;
    for (int t = 0; t < 2; ++t)
        for (int k = FREEZE; k <= NOTHING; ++k)
            for (int s = 0; s < 2; ++s)
                for (int r = SELF; r <= ARRAY_SET; ++r) {
                    if (r == OBJECT_INDEX && t == 0)
                        continue;   // a struct has no object index
                    // Every route but the Array's value writes element 1 of the field's Array.
                    const bool field = r != VALUE;
                    // The shared Array: array_set writes it in place; so do self, with and the
                    // object index where the field is frozen, while a writable field takes a
                    // copy of its own.
                    const bool shared = s == 1 && (r == ARRAY_SET || (field && k == FREEZE));
                    rows.push_back("arr " + std::to_string(t) + " " + std::to_string(k) + " " + std::to_string(s) +
                                   " " + std::to_string(r) + (field ? " 1 22 1" : " 1 1 1") + " orig " +
                                   (shared ? "1 22 1" : "1 1 1"));
                }
    return rows;
}

// "copy LABEL frozen F sealed S ext E hp A B C new N W X" for restriction k (0 freeze, 1 seal,
// 2 preventExtensions): hp 7 takes the three stores unless frozen, and no new variable lands.
std::string CopyRow(const std::string& label, int k)
{
    return "copy " + label + " " + std::to_string(k) + " frozen " + (k == 0 ? "1" : "0") + " sealed " +
           (k <= 1 ? "1" : "0") + " ext 0 hp " + (k == 0 ? "7 7 7" : "8 9 10") +
           " new undefined undefined undefined";
}

class FrozenCopies : public PlayingTest<testing::Test> {};

TEST_F(FrozenCopies, EveryRouteAndEveryCopyKeepWhatTheGameMadeOfAnObject)
{
    const GameRun run = PlayGame("frozen_copies", {"-noerrors"});
    std::vector<std::string> expected = ExpectedArrayRows();
    expected.push_back("x unmade 5 5 77 77");
    expected.push_back("x made 5 5 77 77");
    for (int k = 0; k < 3; ++k) {
        expected.push_back(CopyRow("instance_copy", k));
        expected.push_back(CopyRow("source", k));
    }
    for (int k = 0; k < 3; ++k)
        expected.push_back(CopyRow("carried", k));
    expected.push_back("done");

    std::vector<std::string> got;
    for (const std::string& line : run.lines)
        if (line.rfind("arr ", 0) == 0 || line.rfind("x ", 0) == 0 || line.rfind("copy ", 0) == 0 || line == "done")
            got.push_back(line);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(got, expected) << run.output;
}

} // namespace
