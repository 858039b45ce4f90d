// Every function of the object runtime's constructors, their prototypes, Math and JSON, called
// with each kind of this the game js_this_table makes (a number, a bool, a string, objects of
// every sort) and with no this (the callback of map and of sort, which the runtime calls without
// one), with no arguments and with two strings: one line per call, and none may end the run
// with a signal. The lines are those js_this_table.txt holds: what the build before no this was
// mended answered, and, for the calls that ended that build with a signal, what is answered now.
//
// The game walks the functions itself, so a function added to the runtime gets its rows without
// a change here; js_this_table.txt is then made again (below) and names them. A call whose
// error is fatal ends its play: the next play starts at the call after it, and the call's line
// is "LABEL => fatal MESSAGE". Date.now's number is the clock's, so it is not compared, and of
// localeCompare's only the sign.
//
// To write another build's lines instead of comparing: JS_THIS_TABLE_RUNNER=<its runner>
// JS_THIS_TABLE_WRITE=<file>; a call that ends that runner with a signal is written as
// "LABEL => crash". A signal loses the lines a runner had not written out yet: give it its
// standard output line by line (a wrapper that runs it with `stdbuf -oL`).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

constexpr int kPlaySeconds = 120;

std::string GamePath()
{
    return std::string(RUNNER_BINARY_DIR) + "/games/js_this_table.unx";
}

std::string EnvOr(const char* name, const std::string& otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// A row as compared: Date.now's clock reading left out, and only the sign of localeCompare's
// number, strcmp's value, whose size the C library chooses (the sanitizer's own strcmp answers
// -1, 0 or 1 where the system's answers the difference of the bytes).
std::string Compared(const std::string& row)
{
    if (StartsWith(row, "Date.now ")) {
        static const std::regex kClock("[0-9]{10,}");
        return std::regex_replace(row, kClock, "<now>");
    }
    const std::string answer = " => number ";
    const size_t at = row.find(answer);
    if (!StartsWith(row, "String.prototype.localeCompare ") || at == std::string::npos)
        return row;
    const size_t number = at + answer.size();
    const long value = std::strtol(row.c_str() + number, nullptr, 10);
    return row.substr(0, number) + (value < 0 ? "-1" : value > 0 ? "1" : "0");
}

// The table played by runner: one line per row, in the game's order. A run that ends otherwise
// than with "table end" or a fatal error is a failure, or a "crash" line when crashes are kept.
std::vector<std::string> PlayTable(const std::string& runner, bool keepCrashes)
{
    const GameRun listing = PlayGameWith(runner, GamePath(), {"-noerrors"}, {{"THIS_TABLE_LIST", "1"}}, kPlaySeconds);
    std::vector<std::string> labels;
    for (const std::string& line : listing.lines)
        if (StartsWith(line, "row "))
            labels.push_back(line.substr(4));
    EXPECT_EQ(listing.status, 0) << listing.output;
    EXPECT_GT(labels.size(), 1000u);

    std::vector<std::string> rows;
    size_t from = 0;
    while (from < labels.size()) {
        const size_t start = from;
        const GameRun run = PlayGameWith(runner, GamePath(), {"-noerrors"},
                                         {{"THIS_TABLE_FROM", std::to_string(from)}}, kPlaySeconds);
        bool ended = false;
        for (const std::string& line : run.lines) {
            if (StartsWith(line, "row ") && from < labels.size()) {
                rows.push_back(Compared(line.substr(4)));
                ++from;
            }
            ended = ended || line == "table end";
        }
        if (ended || from >= labels.size())
            break;
        // The call at `from` ended the play.
        const std::string message = FatalMessage(run);
        if (!message.empty()) {
            rows.push_back(labels[from] + " => fatal " + message);
        } else if (keepCrashes) {
            rows.push_back(labels[from] + " => crash");
        } else {
            // The runner's report (the end of its output) is printed above.
            ADD_FAILURE() << "the play from row " << start << " ended with status " << run.status << " before "
                          << labels[from] << " printed its line (a signal loses the lines not written out yet: "
                          << "the call that ended it may be an earlier one)";
            break;
        }
        ++from;
    }
    return rows;
}

// The lines of js_this_table.txt, comments left out.
std::vector<std::string> ExpectedRows()
{
    std::ifstream in(RUNNER_SOURCE_DIR "/tests/world/objects/js_this_table.txt");
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            rows.push_back(line);
    return rows;
}

TEST(JsThisTable, EveryBuiltinAnswersEveryKindOfThisAsBefore)
{
    const std::string written = EnvOr("JS_THIS_TABLE_WRITE", "");
    const std::vector<std::string> rows = PlayTable(EnvOr("JS_THIS_TABLE_RUNNER", RUNNER_EXE), !written.empty());
    if (!written.empty()) {
        std::ofstream out(written);
        for (const std::string& row : rows)
            out << row << '\n';
        return;
    }
    if (HasFailure())
        return;
    const std::vector<std::string> expected = ExpectedRows();
    ASSERT_GT(expected.size(), 1000u);
    int reported = 0;
    for (size_t i = 0; i < rows.size() && i < expected.size() && reported < 20; ++i)
        if (rows[i] != expected[i]) {
            ADD_FAILURE() << "row " << i << ":\n  played:   " << rows[i] << "\n  expected: " << expected[i];
            ++reported;
        }
    EXPECT_EQ(rows.size(), expected.size());
}

} // namespace
