// Object-globals games played by the runner: the object runtime starts with the game, its
// objects, accessors, closures and exceptions work across events and frames, and a throw that
// nothing catches ends the game with the handler report.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

class ObjectRuntimePlay : public PlayingTest<testing::Test> {};

TEST_F(ObjectRuntimePlay, ObjectsAccessorsExceptionsAndClosuresWorkInAGame)
{
    const GameRun run = PlayGame("js_runtime", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    const Lines expected = {"val=10",         "42",       "p,q,",           "caught boom", "Finner",
                            "after inner try", "speed 30", "room 0 object 0", "kept",        "done"};
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

TEST_F(ObjectRuntimePlay, TheBuiltInObjectsAnswerInAGame)
{
    const double before = double(std::time(nullptr)) * 1000.0;
    const GameRun run = PlayGame("js_builtins", {"-noerrors"});
    const double after = double(std::time(nullptr)) * 1000.0;
    EXPECT_EQ(run.status, 0) << run.output;
    const Lines expected = {"a,b",    "3",      "56832",        "3",
                            "bbb",    "a|1|b",  "1,10,5,9",     "2",
                            "3",      "3.14",   "101",          "123.00",
                            "946684800000", "1970-01-01T00:00:00.000Z"};
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
    // The parsed object comes back with both members; their order follows the property map,
    // whose slots shift as names are registered, so either order is the same object.
    size_t end = run.output.find("{ \"a\": { }, \"b\": \"x\" }\n");
    if (end == std::string::npos) end = run.output.find("{ \"b\": \"x\", \"a\": { } }\n");
    ASSERT_NE(end, std::string::npos) << run.output;
    // The last line is Date.now(): whole seconds, within the run.
    const double now = std::strtod(run.output.c_str() + run.output.find('\n', end) + 1, nullptr);
    EXPECT_EQ(std::fmod(now, 1000.0), 0.0);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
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
