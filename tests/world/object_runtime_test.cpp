// Object-globals games played by the runner: the object runtime starts with the game, its
// objects, accessors, closures and exceptions work across events and frames, and a throw that
// nothing catches ends the game with the handler report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

class ObjectRuntimePlay : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "these tests need an X display (run under xvfb-run)";
    }
};

TEST_F(ObjectRuntimePlay, ObjectsAccessorsExceptionsAndClosuresWorkInAGame)
{
    const GameRun run = PlayGame("js_runtime", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    const Lines expected = {"val=10",         "42",       "p,q,",           "caught boom", "Finner",
                            "after inner try", "speed 30", "room 0 object 0", "kept",        "done"};
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

TEST_F(ObjectRuntimePlay, AnUncaughtThrowEndsTheGameWithTheHandlerReport)
{
    const GameRun run = PlayGame("js_uncaught", {"-noerrors"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Unable to find a handler for exception lost\nNO CALLSTACK\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("went on"), std::string::npos) << run.output;
}

} // namespace
