// Memory refused to a game's requests: the runner, started with the memory manager refusing
// every block over 100,000 bytes (or every block past a budget, or over another size) from the
// room's creation on, reports the refusal or gives the failure value, and ends with status 0 or
// 1, never by a signal (a killed run reads as status -1). The libraries' requests (the graphics
// driver's, the audio library's) are never refused: a game that asks for little plays to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "world/game_run_support.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

const Env kAbove = {{"RUNNER_TEST_REFUSE_ABOVE", "100000"}};
// Four megabytes more than the runner held at the room's creation: every loop below runs past it.
const Env kBudget = {{"RUNNER_TEST_REFUSE_AFTER", "4000000"}};
// Enough for the room and its instances; not for the built-in font's texture, made at the first
// drawing of text.
const Env kSmall = {{"RUNNER_TEST_REFUSE_ABOVE", "10000"}};
// Enough for all of that.
const Env kDrawing = {{"RUNNER_TEST_REFUSE_ABOVE", "140000"}};
// Eight megabytes: the request loop below fills it with buffers and header maps.
const Env kEventMapBudget = {{"RUNNER_TEST_REFUSE_AFTER", "8000000"}};

// A run that ends with status 0 or 1, depending on where the budget ran out.
constexpr int kEither = -2;

struct OutOfMemoryRow {
    const char* script;       // run by the game's room code
    bool returning;           // "-exit": errors return, so the code after the refusal runs
    int status;
    const char* report;       // a line or part of one the run prints (with kEither: it or "Out of memory",
                              // when the run ends with 1)
    std::vector<std::string> lines;   // of these, the ones printed, in order (with kEither: when it ends with 0)
    Env env = kAbove;
    bool throughNew = false;   // refused through the global operator new
};

const std::vector<std::string> kWatched = {
    "filled",  "100",      "101",      "102",     "3",        "-1",           "repeated",
    "replaced", "concatenated", "listed", "created", "buffered", "list 1 5",     "buffer 16",
    "going on", "played",   "quiet",    "ds_list_set :: out of memory", "buffer_resize :: out of memory",
    "list 1",   "drawn",    "encoded"};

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
        // A text result never reads as "" in its place: the run ends.
        {"scr_base64", false, 1, "buffer_base64_encode :: out of memory", {}},
        // std::bad_alloc out of a standard container of the built-in.
        {"scr_container", false, 1, "for object obj_run:\n\n\nOut of memory\n", {}, kAbove, true},
        // No failure answer: one line each, the structures as they were, the game going on.
        {"scr_list_set", false, 0, "ds_list_set :: out of memory",
         {"ds_list_set :: out of memory", "list 1 5", "buffer_resize :: out of memory", "buffer 16", "going on"}},
        // Two built-ins refused in turn, twice in a frame: one line for each.
        {"scr_refusals", false, 0, "ds_list_set :: out of memory",
         {"ds_list_set :: out of memory", "buffer_resize :: out of memory", "list 1", "going on"}},
        // Small blocks too, past the budget: the report, or the loop's end when what it needed
        // came back in time. Requests that could not start fail with "status" -1.
        {"scr_concat", false, kEither, "Out of memory", {"concatenated"}, kBudget},
        {"scr_list_add", false, kEither, "Out of memory", {"listed"}, kBudget},
        {"scr_instances", false, kEither, "Out of memory", {"created"}, kBudget},
        {"scr_buffers", false, kEither, "buffer_create :: out of memory", {"buffered"}, kBudget},
        // Past this budget the requests fail before they start, and the map of the first one's
        // event is refused: the run ends with the report, never handing the game no map.
        {"scr_http_loop", false, 1, "Out of memory", {}, kEventMapBudget},
        // Games that ask for nothing of their own beyond their room play to their end: the
        // mixer's thread mixes without asking for memory, the audio library's requests are its
        // own, and so are the graphics driver's in every frame drawn.
        {"scr_sound", false, 0, "played", {"played"}, kSmall},
        {"scr_quiet", false, 0, "quiet", {"quiet"}, kSmall},
        {"scr_draw", false, 0, "drawn", {"drawn"}, kDrawing},
        // Drawing text needs a texture of the runner's own: refused, the run ends with the
        // report, not inside the driver.
        {"scr_draw", false, 1, "Out of memory", {}, kSmall, true},
    };
    const std::string hello = std::string(RUNNER_BINARY_DIR) + "/games/hello.unx";
    for (const OutOfMemoryRow& row : rows) {
        SCOPED_TRACE(row.script);
#if RUNNER_SYSTEM_ALLOC
        // This build leaves the global operator new to the C++ library, which the switches
        // do not reach.
        if (row.throughNew) {
            std::printf("%s: skipped, the C++ library's operator new is not the runner's here\n", row.script);
            continue;
        }
#endif
        std::vector<std::string> args = {row.script, "-noerrors"};
        if (row.returning)
            args.insert(args.end(), {"-exit", hello});
        const GameRun run = PlayGameWith(RUNNER_EXE, std::string(RUNNER_BINARY_DIR) + "/games/out_of_memory.unx",
                                         args, row.env);
        if (row.status == kEither) {
            ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.output;
            if (run.status == 1)
                EXPECT_TRUE(run.output.find(row.report) != std::string::npos ||
                            run.output.find("Out of memory") != std::string::npos)
                    << run.output;
            else
                EXPECT_EQ(GameLines(run, kWatched), row.lines) << run.output;
            continue;
        }
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find(row.report), std::string::npos) << run.output;
        EXPECT_EQ(GameLines(run, kWatched), row.lines) << run.output;
    }
}

// An INI file whose text memory refuses ends the run with the report, and the player's file
// stays as it was: neither replaced by a file made from an INI that read as empty, nor left
// unwritten without a word.
TEST(OutOfMemoryGame, RefusedIniTextEndsTheRunAndKeepsThePlayersFile)
{
    std::string big = "[old]\r\n";
    for (int i = 0; i < 2000; ++i)
        big += "k" + std::to_string(i) + "=\"" + std::string(60, 'v') + "\"\r\n";
    struct IniRow {
        const char* script;
        const char* file;
        std::string before;   // the file in the save area before the run, "<missing>" for none
    };
    const IniRow rows[] = {
        {"scr_ini_read", "big.ini", big},          // its text refused as it is read
        {"scr_ini_keys", "keys.ini", "<missing>"}, // the text written back refused
    };
    for (const IniRow& row : rows) {
        SCOPED_TRACE(row.script);
        ScratchHome home;
        const std::string path = home.path + "/.config/out_of_memory/" + row.file;
        if (row.before != "<missing>") {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << row.before;
        }
        const GameRun run = PlayGameWith(RUNNER_EXE, std::string(RUNNER_BINARY_DIR) + "/games/out_of_memory.unx",
                                         {row.script, "-noerrors"}, kAbove);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("Out of memory"), std::string::npos) << run.output;
        EXPECT_EQ(GameLines(run, {"closed"}), std::vector<std::string>{}) << run.output;
        const std::string after = FileText(path);
        EXPECT_TRUE(after == row.before) << "the file now begins " << after.substr(0, 80);
    }
}

// A save whose memory is refused while it is built writes nothing: the older save.dat stays as
// it was (not a save cut where the refusal fell, which the next load calls damaged), and the
// game's buffer keeps its size and position; each says "WARNING: Game save failed, out of
// memory" and the game goes on.
TEST(OutOfMemoryGame, RefusedSaveLeavesTheOlderSaveAndTheBufferAsTheyWere)
{
    ScratchHome home;
    const std::string path = home.path + "/.config/out_of_memory/save.dat";
    const std::string before = "an older save";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << before;
    const GameRun run = PlayGameWith(RUNNER_EXE, std::string(RUNNER_BINARY_DIR) + "/games/out_of_memory.unx",
                                     {"scr_save", "-noerrors"}, {{"RUNNER_TEST_REFUSE_ABOVE", "262144"}});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string failed = "WARNING: Game save failed, out of memory";
    EXPECT_EQ(GameLines(run, {failed, "saved 0 1 0"}), (std::vector<std::string>{failed, failed, "saved 0 1 0"}))
        << run.output;
    EXPECT_EQ(FileText(path), before);
}

}  // namespace
