// Data nested deeper than a native recursion could walk, and data that holds itself, put through
// every operation that walks a value, played by the runner: dropping it, its text (string and
// show_debug_message), json_encode, and game_save followed by game_load. The shapes: a script
// array nested 200,000 deep (built in a loop), an array that holds itself, and 64 objects each
// holding an array nested 999 deep that holds the next object. Each row expects its value or
// its error and a clean exit, never a signal; one more row saves and loads a 10,000-deep array,
// and one runs json_encode of a map nested 1,000 deep in the catch of the deepest run the native
// stack takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

struct Row {
    const char* name;
    const char* game;
    Lines args;          // the game's parameters after "-noerrors"
    Lines lines;         // printed in this order (only these lines are compared)
    const char* holds;   // "" or a text the output must hold
};

// The text of an array nested n deep around 0.
std::string NestedText(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "{ { ";
    text += "0";
    for (int i = 0; i < n; ++i)
        text += " },  }";
    return text;
}

// JSON arrays nested n deep around null, inside the given opening and closing.
std::string NestedJSON(const std::string& open, int n, const std::string& close)
{
    std::string text = open;
    for (int i = 0; i < n; ++i)
        text += "[ ";
    text += "null";
    for (int i = 0; i < n; ++i)
        text += " ]";
    return text + close;
}

constexpr int kDeep = 200000;
const std::string kDeepArg = std::to_string(kDeep);
const std::string kStackExhausted = "RangeError: Maximum call stack size exceeded";

const Row kRows[] = {
    // Dropped by an assignment, a ds_list_destroy, an instance_destroy of its holder, a local's
    // end and the game's end.
    {"drop_deep", "deep_data", {"drop", "deep", kDeepArg},
     {"assigned", "list destroyed", "holder destroyed", "local dropped", "done"}, ""},
    {"string_deep", "deep_data", {"string", "deep", kDeepArg},
     {"string " + std::to_string(NestedText(kDeep).size()), "done"}, ""},
    {"string_self", "deep_data", {"string", "self", "1"}, {"string 16", "done"}, ""},
    {"show_deep", "deep_data", {"show", "deep", kDeepArg}, {NestedText(kDeep), "done"}, ""},
    {"show_self", "deep_data", {"show", "self", "1"}, {"{ { 1,{  } },  }", "done"}, ""},
    // The map and 999 arrays fill the encoder's 1,000 levels; the array past them is null.
    {"json_deep", "deep_data", {"json", "deep", kDeepArg}, {NestedJSON("{ \"v\": ", 999, " }"), "done"}, ""},
    {"json_self", "deep_data", {"json", "self", "1"}, {"{ \"v\": [ 1.000000, null ] }", "done"}, ""},
    // A save refused leaves the file saved before it, which loads.
    {"save_deep", "deep_data", {"save", "deep", kDeepArg}, {"loaded before", "done"},
     "WARNING: Game save failed, arrays are nested deeper than 100000\n"},
    {"save_self", "deep_data", {"save", "self", "1"}, {"loaded before", "done"},
     "WARNING: Game save failed, an array holds itself\n"},
    {"save_10000", "deep_data", {"save", "deep", "10000"}, {"loaded depth 10000 bottom 0", "done"}, ""},
    {"drop_mix", "deep_objects", {"drop"}, {"done"}, ""},
    {"string_mix", "deep_objects", {"string"}, {"string [object Object]", "done"}, ""},
    {"show_mix", "deep_objects", {"show"}, {"[object Object]", "done"}, ""},
    // One depth counts through the map, the first object and its arrays.
    {"json_mix", "deep_objects", {"json"}, {NestedJSON("{ \"v\": { \"v\": ", 998, " } }"), "done"}, ""},
    {"save_mix", "deep_objects", {"save"}, {"done"}, ""},
    // 1,000 maps: "{ }" and nine characters for each around it.
    {"json_in_deepest_catch", "deep_objects", {"catch"},
     {"deepest caught " + kStackExhausted + " json " + std::to_string(3 + 999 * 9), "done"}, ""},
};

class DeepDataPlay : public PlayingTest<testing::TestWithParam<Row>> {};

TEST_P(DeepDataPlay, GivesItsValueOrItsError)
{
    const Row& row = GetParam();
    ScratchHome home;   // the saves go to a save area of the row's own
    Lines args = {"-noerrors"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const GameRun run = PlayGame(row.game, args, 300);
    // Long lines are compared without printing the whole output.
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 4000);
    EXPECT_TRUE(GameLines(run, row.lines) == row.lines) << run.output.substr(0, 4000);
    if (row.holds[0])
        EXPECT_NE(run.output.find(row.holds), std::string::npos) << run.output.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepDataPlay, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
