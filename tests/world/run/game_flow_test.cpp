// The runner plays games of tests/games/ under the test session's X display: the order of the
// creation and start events, alarms, steps, instances created and destroyed in events,
// persistent instances and rooms, room changes asked for in events, the game end, a restart,
// room errors and "-headless".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

class GamePlay : public PlayingTest<testing::Test> {};

const Lines kLifecycleTexts = {
    "A precreate event", "A precreate code", "A create event", "A creation code", "A game start", "A room start",
    "A room end", "A alarm 0", "A alarm 1", "A step", "A end step", "B create", "B step", "B destroy", "B cleanup",
    "P create", "P room start", "P game end", "P destroy", "Q create", "Q room start", "Q game end", "C begin step",
    "C step", "room one code", "room two code", "0", "1", "2", "3", "4", "5", "6",
};

TEST_F(GamePlay, ALifeOfEventsInTheirOrder)
{
    const GameRun run = PlayGame("lifecycle", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    const Lines expected = {
        // The first room: creation events in record order, game start, room code, room start.
        "A precreate event", "A precreate code", "A create event", "A creation code", "P create", "A game start",
        "room one code", "A room start", "P room start", "0",
        // Frames: alarm 0 set to 2 fires in the second; alarm 1 set to 0 never fires.
        "A step", "1", "A end step",
        "A alarm 0", "1", "A step", "2", "A end step",
        // B is made in A's step and gets its first step event in the next frame.
        "A step", "3", "B create", "A end step",
        "A step", "4", "B step", "A end step",
        // Destroyed twice: one destroy event. The room change stops the step (no end step,
        // and the persistent instance's step waits).
        "A step", "5", "B destroy", "B cleanup", "A room end",
        // The persistent room: its instance is made, the carried one keeps its count.
        "Q create", "room two code", "Q room start", "P room start", "4",
        "P room start", "5",
        // A room change asked for in the begin step: no step event follows.
        "C begin step",
        // Back in the kept room: no second create, no room code; P is reached by its id.
        "Q room start", "P destroy",
        "Q game end",
    };
    EXPECT_EQ(GameLines(run, kLifecycleTexts), expected) << run.output;
}

TEST_F(GamePlay, HeadlessEndsAfterTheFirstRoomsCreationCode)
{
    const GameRun run = PlayGame("lifecycle", {"-headless"});
    EXPECT_EQ(run.status, 0) << run.output;
    const Lines lines = GameLines(run, kLifecycleTexts);
    ASSERT_FALSE(lines.empty()) << run.output;
    EXPECT_EQ(lines.back(), "room one code");
}

TEST_F(GamePlay, ARestartStartsTheGameAgainWithItsGlobals)
{
    const GameRun run = PlayGame("restart", {"-noerrors", "-debugoutput", "log"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, {"R create", "1", "2", "3"}), (Lines{"R create", "1", "R create", "2"})) << run.output;
    // The game file is read once: a restart does not load it again.
    size_t reads = 0;
    for (size_t at = run.output.find("Process Chunk: OBJT"); at != std::string::npos;
         at = run.output.find("Process Chunk: OBJT", at + 1))
        ++reads;
    EXPECT_EQ(reads, 1u) << run.output;
}

TEST_F(GamePlay, TheLastRoomRequestWinsAndMovingPastTheLastRoomEndsTheGame)
{
    const GameRun run = PlayGame("room_errors", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, {"in room b", "the event goes on", "end step"}), (Lines{"in room b", "the event goes on"}))
        << run.output;
    EXPECT_NE(run.output.find("Moving to next room after the last room."), std::string::npos) << run.output;
}

TEST_F(GamePlay, EventsNestAtMostThirtyTwoDeep)
{
    const GameRun run = PlayGame("event_depth", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    Lines counts;
    for (int i = 1; i <= 40; ++i)
        counts.push_back(std::to_string(i));
    const Lines printed = GameLines(run, counts);
    ASSERT_FALSE(printed.empty()) << run.output;
    EXPECT_EQ(printed.back(), "32");
    EXPECT_NE(run.output.find("PerformEvent recursion depth failure - check for infinite loops, check objects for "
                              "parenting"),
              std::string::npos)
        << run.output;
}

TEST_F(GamePlay, EventsNestedInEventsAndScriptsGoOnWithTheirOwnSelf)
{
    const GameRun run = PlayGame("event_nesting", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    const Lines expected = {"inner create",  "user of inner", "7 10 0",       "inner destroy", "inner after destroy",
                            "inner goes on", "outer goes on", "0 0 1",        "outer step 1",  "3 0 1",
                            "outer step 2",  "3 0 1"};
    Lines texts = expected;
    texts.push_back("inner step");
    EXPECT_EQ(GameLines(run, texts), expected) << run.output;
}

TEST_F(GamePlay, AnInheritedHandlerFollowsParentChangesMadeWhileRunning)
{
    const GameRun run = PlayGame("event_parents", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, {"base step", "base2 step", "0", "1", "2"}),
              (Lines{"base step", "0", "1", "base2 step", "2"}))
        << run.output;
}

}  // namespace
