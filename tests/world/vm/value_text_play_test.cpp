// Values converted to text in object-globals games while the collector runs every frame, played
// by the runner: a conversion never changes what the collector keeps or frees, and what the
// collector did never changes what a conversion prints. The rows: a printed struct whose nested
// fields must outlive the garbage of later frames; a struct and an instance with its own
// toString printed first after 30 frames; Math held by an instance and printed, through saves,
// loads and room changes; a "dispose" function that prints its object and a live one; 2,000
// structs a frame printed and dropped for 100 frames, which must all be collected; and the
// conversion's own stops (an object met twice in one array, a toString that converts itself),
// which print as before. The sanitizer pass reports any read of a freed object.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

struct Row {
    const char* name;    // the game's parameter: which row it plays
    Lines lines;         // printed in this order (only these lines are compared)
    Lines never;         // lines that must not be printed
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

Lines Repeated(const std::string& line, int times)
{
    return Lines(size_t(times), line);
}

Lines Joined(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Row kRows[] = {
    {"nested", Joined({{"s [object Object]"}, Repeated("b 42", 6), {"done"}}), {"b undefined"}},
    {"late", {"first ctrl", "late [object Object]", "same 1", "empty 0", "done"}, {}},
    {"math", Joined({{"m [object Math]"}, Repeated("floor 2", 18), {"done"}}), {}},
    {"dispose", Joined({{"disposed [object Object]", "keep [object Object]"}, Repeated("v 42", 7), {"done"}}),
     {"v undefined"}},
    {"churn", {"undisposed 2000", "done"}, {}},
    {"cases",
     {"pair { { [object Object], },  }", "selfish self:", "pair { { [object Object], },  }", "selfish self:", "done"},
     {}},
};

class ValueTextPlay : public PlayingTest<testing::TestWithParam<Row>> {};

TEST_P(ValueTextPlay, ConversionsAndTheCollectorLeaveEachOtherAlone)
{
    const Row& row = GetParam();
    ScratchHome home;
    const GameRun run = PlayGame("text_stamps", {"-noerrors", row.name});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, row.lines), row.lines) << run.output;
    EXPECT_TRUE(GameLines(run, row.never).empty()) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Rows, ValueTextPlay, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
