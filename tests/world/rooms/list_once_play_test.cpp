// An instance is in its objects' instance lists once, and in none while it is deactivated,
// whatever order activation, deactivation, instance_change, a save, a load and the end of a room
// come in: played by the runner (tests/games/list_once.game, and the same game with object
// globals on). Each row gives the frames' plans and the lines the game's end steps print; every
// row ends with a destroy and, once more, with a room change, after which no instance is
// counted, found or visited (the sanitizer pass shows that nothing reads an instance freed
// behind a stale entry).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

// T's object, then one plan per frame (see the game); the lines the frames print before the
// ending, which comes in the frame after them.
struct Row {
    const char* name;
    const char* object;
    Lines plans;
    Lines lines;
};

// Lines for frames from..to that all read the same.
Lines Repeat(int from, int to, const std::string& rest)
{
    Lines out;
    for (int f = from; f <= to; ++f)
        out.push_back(std::to_string(f) + " " + rest);
    return out;
}

Lines Join(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::string kNone = "o0 b0 p0 s0 v0 f0";
// T listed once under obj_b (a child of obj_parent), stepped and visited once a frame.
const std::string kAsB = "o0 b1 p1 s1 v1 f1";
// T listed once under obj_a.
const std::string kAsA = "o1 b0 p1 s1 v1 f1";

const Row kRows[] = {
    // Activated and changed in one step: listed once, under the new object only.
    {"activate_change_outside", "x", {"-", "deact", "act+chg", "-"},
     Join({{"1 o1 b0 p0 s1 v0 f0", "2 " + kNone}, Repeat(3, 4, kAsB)})},
    {"activate_change_same_parent", "a", {"-", "deact", "act+chg", "-"},
     Join({{"1 " + kAsA, "2 " + kNone}, Repeat(3, 4, kAsB)})},
    // Changed and deactivated in one step: listed nowhere until activated, then once.
    {"change_deactivate_outside", "x", {"-", "chg+deact", "-", "act", "-"},
     Join({{"1 o1 b0 p0 s1 v0 f0"}, Repeat(2, 3, kNone), Repeat(4, 5, kAsB)})},
    {"change_deactivate_same_parent", "a", {"-", "chg+deact", "-", "act", "-"},
     Join({{"1 " + kAsA}, Repeat(2, 3, kNone), Repeat(4, 5, kAsB)})},
    // Saved and loaded while its activation is pending: loaded active and listed once, and an
    // activation pass later (the other instance deactivated) does not list it again.
    {"save_activation_pending", "a", {"-", "deact", "act+save+load", "-", "oth", "-"},
     Join({{"1 " + kAsA, "2 " + kNone}, Repeat(3, 6, kAsA)})},
    // Saved and loaded while its deactivation is pending: loaded deactivated, and back, listed
    // once, after instance_activate_all.
    {"save_deactivation_pending", "a", {"-", "deact+save+load", "-", "act", "-"},
     Join({{"1 " + kAsA}, Repeat(2, 3, kNone), Repeat(4, 5, kAsA)})},
    // Deactivated, activated or changed by the Room End event of a persistent room (frame 2
    // leaves it, frame 4 comes back; neither prints): parked and resumed as its flag says, and
    // never counted or stepped while its room waits.
    {"deactivate_at_room_end", "a", {"keep", "room+e.deact", "-", "back", "-", "act", "-"},
     Join({{"1 " + kAsA, "3 " + kNone, "5 " + kNone}, Repeat(6, 7, kAsA)})},
    {"activate_at_room_end", "a", {"keep+deact", "room+e.act", "-", "back", "-", "-"},
     Join({{"1 " + kNone, "3 " + kNone}, Repeat(5, 6, kAsA)})},
    {"change_at_room_end", "a", {"keep", "room+e.chg", "-", "back", "-", "-"},
     Join({{"1 " + kAsA, "3 " + kNone}, Repeat(5, 6, kAsB)})},
};

struct Case {
    Row row;
    bool objectGlobals;
    const char* ending;   // "kill" or "room"
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.row.name << (c.objectGlobals ? " (object globals)" : "") << ", then " << c.ending;
}

std::vector<Case> Cases()
{
    std::vector<Case> out;
    for (const Row& row : kRows)
        for (bool globals : {false, true})
            for (const char* ending : {"kill", "room"})
                out.push_back({row, globals, ending});
    return out;
}

class ListOncePlay : public PlayingTest<testing::TestWithParam<Case>> {};

TEST_P(ListOncePlay, ListsTheInstanceOnce)
{
    const Case& c = GetParam();
    ScratchHome home;   // the row's saves (and its object-globals game) go below it
    Lines args = {"-noerrors", c.row.object};
    args.insert(args.end(), c.row.plans.begin(), c.row.plans.end());
    // The ending, two frames after it, and the end of the game.
    args.insert(args.end(), {c.ending, "-", "-", "end"});
    const int ending = int(c.row.plans.size()) + 1;
    Lines expected = c.row.lines;
    // A destroy leaves its own frame's end step without the instance; a room change ends that
    // frame's step at once.
    const Lines after = Repeat(std::string(c.ending) == "kill" ? ending : ending + 1, ending + 2, kNone);
    expected.insert(expected.end(), after.begin(), after.end());

    const std::string game =
        c.objectGlobals ? ObjectGlobalsGame("list_once", home.path) : std::string(RUNNER_BINARY_DIR) + "/games/list_once.unx";
    const GameRun run = PlayGameFile(game, args);
    EXPECT_EQ(run.status, 0) << run.output;
    Lines printed;
    for (const std::string& line : run.lines)
        if (!line.empty() && line[0] >= '1' && line[0] <= '9' && line.find(" o") != std::string::npos)
            printed.push_back(line);
    EXPECT_EQ(printed, expected) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Orders, ListOncePlay, testing::ValuesIn(Cases()), [](const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.row.name) + (info.param.objectGlobals ? "_globals_" : "_") + info.param.ending;
});

} // namespace
