// Object-globals games whose code has the shapes a compiler of this bytecode emits, played by the
// runner: try blocks inside loops, with-blocks and switch cases; handler addresses that are no
// int constants; exit over a with-block's record; a throw out of a with-block; finally blocks left
// early or holding a try/catch; code units that fail the code check; for-in over a shadowed name;
// runs nested through native calls deeper than the native stack holds; an uncaught object
// whose toString throws; for-in over an object its loop body adds to; and values that name an
// instance after it is destroyed or left behind by a room change. One row per game and its
// parameters: the lines it prints (in order,
// among the lines listed), its exit status, and a text its output holds once (a runtime
// error's).
// A row is added with a game in tests/games/ (built by the game tools with the others) and a
// line in kRows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

struct Row {
    const char* game;
    Lines lines;            // printed in this order (only these lines are compared)
    int status;
    const char* holds;      // "" or a text the output must hold, once
    Lines never;            // lines that must not be printed
    Lines args = {};        // the game's parameters after "-noerrors"
};

const std::string kStackExhausted = "RangeError: Maximum call stack size exceeded";

// A value naming the second instance of the game's first room, kept after the instance went
// (the holder, the removal): it names no instance, as a missing instance's id does, and a read
// through it ends the game with the error of a read through that id. A function bound to it,
// called, reports the missing instance and does not run.
Row GoneInstanceValue(const char* holder, const char* removal)
{
    if (std::string(holder) == "bound")
        return {"instance_values", {}, 1, "Unable to find any instance for object index '100002'\n", {"hp 7", "done"},
                {holder, removal}};
    return {"instance_values", {"exists 0", "with 0"}, 255,
            "Unable to find any instance for object index '100002' name '<undefined>'", {"hp 7", "done"},
            {holder, removal}};
}

const Row kRows[] = {
    // Thrown by a called script: the catch block starts on the construct's stack and it goes on.
    {"js_catch_constructs",
     {"repeat caught boom 3", "repeat caught boom 2", "repeat caught boom 1", "repeat done",
      "with caught boom target", "with caught boom target", "with caught boom target", "with done main",
      "switch caught boom", "switch done", "done"},
     0, "", {}},
    // Thrown in the same frame: the catch block starts on the stack its try block began with, and
    // the construct goes on.
    {"js_catch_repeat_here", {"caught here", "caught here", "caught here", "went on"}, 0, "", {}},
    {"js_catch_with_here", {"caught here", "went on"}, 0, "", {}},
    {"js_catch_switch_here", {"caught here", "went on"}, 0, "", {}},
    // Every kind of throw into a try block inside a repeat loop, and 1 + f() into one inside a
    // with-block.
    {"js_catch_kinds",
     {"direct caught 2 main", "rethrow caught 2 main", "finally ran",
      "finally caught 2 main", "new caught 2 main", "ctor caught 2 main",
      "valueof caught 2 main", "sum caught 2 main", "switch caught 2 main",
      "with caught 2 main", "withhere caught 2 main", "repeat caught 2 main",
      "direct caught 1 main", "rethrow caught 1 main", "finally ran",
      "finally caught 1 main", "new caught 1 main", "ctor caught 1 main",
      "valueof caught 1 main", "sum caught 1 main", "switch caught 1 main",
      "with caught 1 main", "withhere caught 1 main", "repeat caught 1 main",
      "with-block caught target", "with-block caught target", "with-block caught target",
      "with-block done main", "done"},
     0, "", {}},
    // One catch block entered from 1 + f() and then from a plain throw, and in the reverse order.
    {"js_catch_both_orders", {"A caught boom", "A caught plain", "B caught plain", "B caught boom", "done"}, 0, "", {}},
    // A catch address handed over as a real, a finally address held in a variable.
    {"js_catch_address", {"caught real", "finally ran", "caught var", "done"}, 0, "", {}},
    // exit over a with-block's record: in a script (the call gives 0) and ending an event.
    {"js_exit_with", {"script gave 0 in main", "event left", "done"}, 0, "", {}},
    // A throw out of a with-block caught in the same frame: self is the code's own again.
    {"js_with_throw_out", {"caught here in main", "caught boom in main", "done"}, 0, "", {}},
    // A unit that fails the check stops only itself: one that never runs, one that runs.
    {"js_bad_unit_idle", {"played"}, 0, "", {}},
    {"js_bad_unit_runs", {"before"}, 255,
     "Malformed code bsl_Script_scr_bad: the instruction at offset 16 reads a value where the stack holds a bool",
     {"after"}},
    // A finally block left by a return, a break, a continue or an exit ends the exception it ran
    // for: the unrelated try/finally blocks after each throw nothing, with a catch around them
    // and without.
    {"js_finally_left",
     {"exit event left", "return gave 7", "clean", "clean in catch", "break left", "clean", "clean in catch",
      "continue left 2", "clean", "clean in catch", "exit gave 0", "clean", "clean in catch", "done"},
     0, "", {"stale boom"}},
    // A try/catch inside a finally block keeps the block's exception, which its end resumes.
    {"js_finally_inner_catch",
     {"inner caught f", "outer caught boom", "inner caught f", "outer caught boom", "done"}, 0, "", {}},
    // A try/finally inside a finally block, skipped and run: the block's own end, past the inner
    // block's, resumes the exception.
    {"js_finally_nested_skipped", {"x", "outer A", "after"}, 0, "", {"no", "nofin"}},
    {"js_finally_nested_run", {"in", "inner fin", "after inner", "outer A", "after"}, 0, "", {}},
    // For-in over an own property equal to the inherited one it shadows: listed once.
    {"js_forin_shadow", {"q,r,", "done"}, 0, "", {}},
    // For-in whose body adds 180 properties (the object's map grows under the walk): no name
    // twice, both names there from the start listed.
    {"js_forin_adds", {"dups 0", "a and b 2", "done"}, 0, "", {}},
    // A value naming an instance that went, read two frames (collections) later: held in a
    // global, by a function bound to it, in an array, in a ds_list; gone by instance_destroy or
    // left behind by a room change.
    GoneInstanceValue("global", "destroy"),
    GoneInstanceValue("global", "room"),
    GoneInstanceValue("bound", "destroy"),
    GoneInstanceValue("bound", "room"),
    GoneInstanceValue("array", "destroy"),
    GoneInstanceValue("array", "room"),
    GoneInstanceValue("list", "destroy"),
    GoneInstanceValue("list", "room"),
    // A persistent instance carried into the next room is that room's instance of the same id.
    {"instance_values", {"exists 1", "with 1", "hp 7", "done"}, 0, "", {}, {"carried", "room"}},
    // Runs nested through new and Function.prototype.call, a string under each call: thrown at
    // the bottom and caught at the top where the native stack holds them all, refused with a
    // catchable error where it cannot; and the toString of an array that holds itself.
    {"js_deep_runs",
     {"new caught bottom", "call caught bottom", "join caught " + kStackExhausted, "s leftright", "done"},
     0, "", {}, {"3000"}},
    {"js_deep_runs",
     {"new caught " + kStackExhausted, "call caught " + kStackExhausted, "join caught " + kStackExhausted,
      "s leftright", "done"},
     0, "", {}, {"100000"}},
    // An uncaught object whose toString throws, once or its own object each time: one report,
    // naming the object by its kind.
    {"js_uncaught_tostring", {}, 1, "Unable to find a handler for exception [object Object]\nNO CALLSTACK\n",
     {"went on"}, {"once"}},
    {"js_uncaught_tostring", {}, 1, "Unable to find a handler for exception [object Object]\nNO CALLSTACK\n",
     {"went on"}, {"itself"}},
};

class CompiledCodePlay : public PlayingTest<testing::TestWithParam<Row>> {};

TEST_P(CompiledCodePlay, PlaysAsExpected)
{
    const Row& row = GetParam();
    Lines args = {"-noerrors"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const GameRun run = PlayGame(row.game, args);
    EXPECT_EQ(run.status, row.status) << run.output;
    EXPECT_EQ(GameLines(run, row.lines), row.lines) << run.output;
    if (row.holds[0]) {
        const size_t at = run.output.find(row.holds);
        EXPECT_NE(at, std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(row.holds, at + 1), std::string::npos) << run.output;
    }
    EXPECT_TRUE(GameLines(run, row.never).empty()) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Games, CompiledCodePlay, testing::ValuesIn(kRows), [](const testing::TestParamInfo<Row>& info) {
    std::string name = info.param.game;
    for (const std::string& arg : info.param.args)
        name += "_" + arg;
    return name;
});

} // namespace
