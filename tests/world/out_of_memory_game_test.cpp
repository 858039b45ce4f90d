// Memory refused to a game's requests: the runner, started with the memory manager refusing
// every block over 100,000 bytes, reports the refusal or gives the failure value, and ends with
// status 0 or 1, never by a signal (a killed run reads as status -1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

struct OutOfMemoryRow {
    const char* script;       // run by the game's room code
    bool returning;           // "-exit": errors return, so the code after the refusal runs
    int status;
    const char* report;       // a line or part of one the run prints
    std::vector<std::string> lines;   // of these, the ones printed, in order
};

const std::vector<std::string> kWatched = {"filled", "100", "101", "102", "3", "-1", "repeated", "replaced"};

TEST(OutOfMemoryGame, RefusedRequestsAreReportedAndNothingIsLost)
{
    const std::vector<OutOfMemoryRow> rows = {
        // The array keeps the elements written before, and its length. The game then ends and
        // hands over to the game after "-exit", which ends at its first step.
        {"scr_row", true, 0, "Out of memory growing an array row to 32000 elements",
         {"filled", "100", "101", "102", "3"}},
        {"scr_rows", true, 0, "Out of memory growing an array to 7001 rows", {"filled", "100", "101", "102", "3"}},
        // The request's id, then its event: "status" -1.
        {"scr_http", false, 0, "\n0\n-1\n0\n", {"-1"}},
        {"scr_repeat", false, 1, "string_repeat :: out of memory", {}},
        // std::bad_alloc out of a standard container of the built-in.
        {"scr_container", false, 1, "for object obj_run:\n\n\nOut of memory\n", {}},
    };
    const std::string hello = std::string(RUNNER_BINARY_DIR) + "/games/hello.unx";
    for (const OutOfMemoryRow& row : rows) {
        SCOPED_TRACE(row.script);
#if RUNNER_SYSTEM_ALLOC
        // This build leaves the global operator new to the C++ library, which the switch
        // does not reach.
        if (std::string(row.script) == "scr_container")
            continue;
#endif
        std::vector<std::string> args = {row.script, "-noerrors"};
        if (row.returning)
            args.insert(args.end(), {"-exit", hello});
        const GameRun run = PlayGameWith(RUNNER_EXE, std::string(RUNNER_BINARY_DIR) + "/games/out_of_memory.unx",
                                         args, {{"RUNNER_TEST_REFUSE_ABOVE", "100000"}});
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find(row.report), std::string::npos) << run.output;
        EXPECT_EQ(GameLines(run, kWatched), row.lines) << run.output;
    }
}

}  // namespace
