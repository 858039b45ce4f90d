// The object runtime's built-ins answer for a value naming a persistent instance that was
// carried into the next room, loaded, or made again by a restart exactly as for the live
// instance instance_find gives, the value held in a global, a script array, a struct and a
// ds_map: Object.keys, a descriptor, isExtensible, JSON.stringify, for-in, typeof, instanceof,
// the value's text and primitive value (its own toString), and the variable and instance
// built-ins that go by the id agree line for line. Object.freeze through the held value freezes
// the live instance, so that no store lands through either value. A value naming a destroyed
// instance ends the game with the missing-instance error of a read through it, through each
// built-in that reads the object; those that go by the id (variable_instance_get_names, _exists,
// _get, instance_exists) answer as for a missing instance, and typeof and string() go by the
// value. The game is tests/games/held_instance_builtins.game.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

struct HeldRow {
    const char* event;   // how the instance was let go: room, load, restart, destroy
    const char* which;   // the holder frozen through, or the built-in asked after destroy
};

const HeldRow kRows[] = {
    {"room", "global"},   {"room", "array"},    {"load", "struct"},   {"restart", "map"},
    {"destroy", "keys"},  {"destroy", "desc"},  {"destroy", "ext"},   {"destroy", "isfrozen"},
    {"destroy", "json"},  {"destroy", "forin"}, {"destroy", "freeze"}, {"destroy", "instanceof"},
    {"destroy", "byid"},
};

// The line the game printed for a holder, without its label; empty when there is none.
std::string Answers(const GameRun& run, const std::string& holder)
{
    for (const std::string& line : run.lines)
        if (line.rfind(holder + " keys=", 0) == 0)
            return line.substr(holder.size() + 1);
    return "";
}

void PrintTo(const HeldRow& row, std::ostream* out) { *out << row.event << " " << row.which; }

class HeldInstanceBuiltins : public PlayingTest<testing::TestWithParam<HeldRow>> {};

TEST_P(HeldInstanceBuiltins, AnswerAsTheLiveInstance)
{
    const HeldRow& row = GetParam();
    ScratchHome home;   // the load row saves below it
    const GameRun run = PlayGame("held_instance_builtins", {"-noerrors", row.event, row.which});
    const std::string what = std::string(row.event) + " " + row.which;
    if (std::string(row.event) == "destroy") {
        if (std::string(row.which) == "byid") {
            const std::vector<std::string> lines = {"byid names=0 vexists=0 vget=undefined typeof=object exists=0 text=",
                                                    "after", "done"};
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(GameLines(run, lines), lines) << run.output;
            return;
        }
        EXPECT_EQ(run.status, 255) << what << "\n" << run.output;
        EXPECT_NE(run.output.find("Unable to find any instance for object index '100002' name '<undefined>'"),
                  std::string::npos)
            << what << "\n" << run.output;
        EXPECT_TRUE(GameLines(run, {"after", "done"}).empty()) << what << "\n" << run.output;
        return;
    }
    EXPECT_EQ(run.status, 0) << what << "\n" << run.output;
    const std::string live = Answers(run, "find");
    // hp's descriptor (members in the order of the names' slots), the extensible state, the JSON.
    const std::string desc = live.substr(0, live.find(" ext="));
    EXPECT_NE(desc.find("\"value\": 7.000000"), std::string::npos) << run.output;
    EXPECT_NE(desc.find("\"writable\": true"), std::string::npos) << run.output;
    EXPECT_NE(live.find(" ext=1 json={ \"hp\": 7.000000"), std::string::npos) << run.output;
    EXPECT_NE(live.find(" forin=hp,"), std::string::npos) << run.output;
    EXPECT_EQ(live.find(" names=0"), std::string::npos) << run.output;
    EXPECT_NE(live.find(" typeof=object instanceof=0 vexists=1 vget=7 exists=1"), std::string::npos) << run.output;
    // Its toString (a method a load does not keep) gives the text and the primitive value.
    if (std::string(row.event) != "load") {
        EXPECT_NE(live.find(" text=P7 prim=1"), std::string::npos) << run.output;
    }
    for (const char* holder : {"global", "array", "struct", "map"})
        EXPECT_EQ(Answers(run, holder), live) << what << ": through the " << holder;
    // hp stays 7: frozen through the held value, refused through both; frozen and not
    // extensible through both.
    const std::vector<std::string> frozen = {"frozen 7 isfrozen=1 isfrozen=1 ext=0 ext=0", "done"};
    EXPECT_EQ(GameLines(run, frozen), frozen) << what << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldInstanceBuiltins, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<HeldRow>& info) {
                             return std::string(info.param.event) + "_" + info.param.which;
                         });

} // namespace
