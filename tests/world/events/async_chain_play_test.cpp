// An asynchronous event whose handler starts a request that completes in the same asynchronous
// phase, played by the runner (tests/games/async_chain.game), one row per kind of request that
// does so: a buffer save, a buffer load, an event an extension posts at once, a freed play
// queue. Each frame ends: the request waiting at the phase's start and the one its event starts
// get their events; the one started by that event waits for the next frame, where it is the
// first. Over five frames every request made but the last has had its event.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

struct Row {
    const char* name;
    const char* kind;   // the game's parameter
};

const Row kRows[] = {
    {"buffer_save", "save"},
    {"buffer_load", "load"},
    {"extension_post", "ext"},
    {"play_queue_free", "queue"},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class AsyncChainPlay : public PlayingTest<testing::TestWithParam<Row>> {};

TEST_P(AsyncChainPlay, EachFrameEndsAndNoEventIsLost)
{
    ScratchHome home;   // the saves go below it
    const GameRun run = PlayGame("async_chain", {"-noerrors", GetParam().kind}, 30);
    // A phase that never ended was killed (status -1) after printing without end: a few lines
    // past the expected ones show it.
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> expected;
    for (int frame = 1; frame <= 5; ++frame)
        expected.insert(expected.end(), 2, "ev " + std::to_string(frame));
    expected.push_back("made 11 events 10");
    std::vector<std::string> printed;
    for (size_t i = 0; i < run.lines.size() && printed.size() < expected.size() + 5; ++i)
        if (run.lines[i].starts_with("ev ") || run.lines[i].starts_with("made "))
            printed.push_back(run.lines[i]);
    EXPECT_EQ(printed, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, AsyncChainPlay, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
