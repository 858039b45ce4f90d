// The real runner playing small games made by our tools: the save area made at start-up, the
// interpreter switches of the command line, load-time link errors, the options that change
// how code reads variables, and a second run in the same process after a game switch.
#include <gtest/gtest.h>

#include "gamebuild/description.h"
#include "world/game_run_support.h"

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A scratch directory holding the game file, with HOME pointed at a folder inside it.
class RunnerWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/rt_wiring_XXXXXX";
        dir = mkdtemp(templ);
        home = dir + "/home";
        mkdir(home.c_str(), 0755);
        const char* old = std::getenv("HOME");
        hadHome = old != nullptr;
        if (hadHome) oldHome = old;
        setenv("HOME", home.c_str(), 1);
        // A connection of our own keeps the X server from resetting between two runs of a
        // game switch, when it would refuse the next run's connection for a moment.
        probe = XOpenDisplay(nullptr);
    }
    void TearDown() override
    {
        if (probe) XCloseDisplay(probe);
        if (hadHome)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string Write(const std::string& description, const std::string& name = "game.unx")
    {
        const std::vector<uint8_t> bytes = gb::make_game(description);
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path;
    }
    static bool Has(const GameRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

    std::string dir, home, oldHome;
    bool hadHome = false;
    Display* probe = nullptr;
};

// One room whose creation code runs the body; the game ends on its first step.
std::string PrintingGame(const std::string& name, const std::string& body)
{
    return "name " + name + "\nwindow 64 64\n"
           "object obj_end\n  event step\n    call.i game_end 0\n    popz.v\n  end\nend\n"
           "room rm_main\n  size 64 64\n  instance obj_end 0 0\n  code\n" + body + "  end\nend\n";
}

// Prints game_save_id and temp_directory; the second saves a 16-byte buffer as "saved.bin".
const char* kPrintSaveArea = "    push.v self.game_save_id\n    call.i show_debug_message 1\n    popz.v\n"
                             "    push.v self.temp_directory\n    call.i show_debug_message 1\n    popz.v\n";
const char* kSaveBuffer = "    push.i 1\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 16\n    conv.i.v\n"
                             "    call.i buffer_create 3\n    pop.v.v global.buf\n"
                             "    push.s \"saved.bin\"\n    conv.s.v\n    push.v global.buf\n"
                             "    call.i buffer_save 2\n    popz.v\n";

TEST_F(RunnerWiring, SaveAreaIsMadeFromTheProjectNameOncePerProcess)
{
    const std::string game = Write(PrintingGame("wiring_save", std::string(kPrintSaveArea) + kSaveBuffer));
    // The game hands over to itself once ("-exit"): the second run keeps the area made.
    GameRun run = PlayGameFile(game, {"-exit", game});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string area = home + "/.config/wiring_save/";
    EXPECT_TRUE(Has(run, "SavePrePend " + area + " \n")) << run.output;
    EXPECT_EQ(run.output.find("SavePrePend"), run.output.rfind("SavePrePend")) << "made once per process";
    struct stat st{};
    EXPECT_EQ(stat(area.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(stat((area + "saved.bin").c_str(), &st), 0) << "a file the game writes lands in the area";
    EXPECT_EQ(st.st_size, 16);
    EXPECT_EQ(GameLines(run, {area, area + "temp/"}), (std::vector<std::string>{area, area + "temp/", area, area + "temp/"}));

    // Without HOME there is no area: the names stay relative.
    unsetenv("HOME");
    run = PlayGameFile(Write(PrintingGame("wiring_save", kPrintSaveArea), "nohome.unx"), {"-headless"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(Has(run, "SavePrePend")) << run.output;
    EXPECT_EQ(GameLines(run, {"/", "temp/"}), (std::vector<std::string>{"/", "temp/"}));
}

TEST_F(RunnerWiring, InterpreterSwitchesComeFromTheCommandLine)
{
    const std::string game = Write("name switches\nwindow 64 64\n"
                                   "script scr_hello\n  push.s \"hello\"\n  conv.s.v\n"
                                   "  call.i show_debug_message 1\n  popz.v\n  push.i 0\n  conv.i.v\n  ret.v\nend\n"
                                   "room rm_main\n  size 64 64\n  code\n    call.i scr_hello 0\n    popz.v\n  end\nend\n");
    GameRun run = PlayGameFile(game, {"-headless"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "hello\n"));
    EXPECT_FALSE(Has(run, "script = "));

    run = PlayGameFile(game, {"-headless", "-trace"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "script = bsl_Room_rm_main_Create\n")) << run.output;
    EXPECT_TRUE(Has(run, "script call = scr_hello\n")) << run.output;

    // "-oldexec": no code runs at all.
    run = PlayGameFile(game, {"-headless", "-oldexec"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(Has(run, "hello\n")) << run.output;
}

TEST_F(RunnerWiring, TheDefaultGameComesLastAndTheUsersGameIsPlayed)
{
    const std::string game = Write(PrintingGame("order", "    push.s \"mine\"\n    conv.s.v\n"
                                                         "    call.i show_debug_message 1\n    popz.v\n"));
    const GameRun run = PlayGameFile(game, {"-headless"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "CommandLine: -game " + game + " -headless -game game.unx\n")) << run.output;
    EXPECT_TRUE(Has(run, "mine\n"));
}

TEST_F(RunnerWiring, AFunctionTheRunnerLacksIsAFatalLoadError)
{
    const std::string game = Write(PrintingGame("missing", "    call.i no_such_function 0\n    popz.v\n"));
    for (const char* quiet : {"-noerrors", "-headless"}) {
        const GameRun run = PlayGameFile(game, {quiet});
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_TRUE(Has(run, "ERROR!!! :: Error on load\nUnable to find function no_such_function\n")) << run.output;
        EXPECT_FALSE(Has(run, "ShowMessage: ")) << run.output;
    }
}

// The options ask for unset variables to read as a number: every read form gives it, without
// the error; without the option the same read is an error.
TEST_F(RunnerWiring, UnsetVariablesReadAsTheOptionsNumber)
{
    const std::string body = "    push.v self.never_set\n    call.i show_debug_message 1\n    popz.v\n"
                             "    push.g.v global.never_set_global\n    call.i show_debug_message 1\n    popz.v\n"
                             "    push.l.v local.never_set_local\n    call.i show_debug_message 1\n    popz.v\n";
    std::string game = Write("option_flags 0x400000\n" + PrintingGame("unset_number", body));
    GameRun run = PlayGameFile(game, {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, {"12345678.90"}).size(), 3u) << run.output;
    EXPECT_FALSE(Has(run, "not set before reading it")) << run.output;

    game = Write(PrintingGame("unset_error", body), "plain.unx");
    run = PlayGameFile(game, {"-noerrors"});
    EXPECT_TRUE(Has(run, "not set before reading it")) << run.output;
    EXPECT_TRUE(GameLines(run, {"12345678.90"}).empty()) << run.output;
}

// An instance without a sprite has no frames: its animation ends at every step (the
// animation runs before the step events of the frame).
TEST_F(RunnerWiring, ASpritelessInstanceEndsItsAnimationEveryStep)
{
    const std::string game = Write("name anim\nwindow 64 64\n"
                                   "globalinit\n  push.i 0\n  pop.v.i global.steps\nend\n"
                                   "object obj_plain\n"
                                   "  event step\n"
                                   "    push.s \"step\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n"
                                   "    push.v global.steps\n    push.i 1\n    conv.i.v\n    add.v.v\n"
                                   "    pop.v.v global.steps\n"
                                   "    push.v global.steps\n    push.i 3\n    conv.i.v\n    set.v.v ge\n    bf going\n"
                                   "    call.i game_end 0\n    popz.v\n"
                                   "  going:\n  end\n"
                                   "  event other 7\n"
                                   "    push.s \"animation end\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n"
                                   "  end\nend\n"
                                   "room rm_main\n  size 64 64\n  instance obj_plain 0 0\nend\n");
    const GameRun run = PlayGameFile(game, {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, {"step", "animation end"}),
              (std::vector<std::string>{"animation end", "step", "animation end", "step", "animation end", "step"}))
        << run.output;
}

// A popenv reached after the break form of a with-block has no record left to read: the
// compiler never emits one, a damaged file can. The code is refused when it first runs, no crash.
const char* kPopEnvAfterBreak = "name with_break\nwindow 64 64\n"
                                "room rm_main\n  size 64 64\n  code\n"
                                "    push.i -1\n    pushenv over\n  again:\n    popenv break\n"
                                "  over:\n    popenv again\n"
                                "    push.v self.x\n    call.i show_debug_message 1\n    popz.v\n"
                                "  end\nend\n";

TEST_F(RunnerWiring, APopEnvAfterTheBreakFormIsRefused)
{
    const std::string game = Write(kPopEnvAfterBreak);
    const GameRun run = PlayGameFile(game, {"-noerrors", "-headless"});
    EXPECT_GE(run.status, 0) << "ended by a signal\n" << run.output;
    EXPECT_TRUE(Has(run, "Malformed code bsl_Room_rm_main_Create: the paths that reach offset 16 hold different "
                         "stacks"))
        << run.output;
}

// debug_get_callstack inside a script called from an event: the script's code, then the event
// code that called it (names alone: the game has no line data), then the real 0 that ends
// the row.
TEST_F(RunnerWiring, DebugGetCallstackListsTheRunningFrames)
{
    const std::string game = Write("name callstack\nwindow 64 64\n"
                                   "script scr_where\n  call.i debug_get_callstack 0\n"
                                   "  call.i show_debug_message 1\n  popz.v\n  push.i 0\n  conv.i.v\n  ret.v\nend\n"
                                   "object obj_ask\n  event create\n    call.i scr_where 0\n    popz.v\n  end\n"
                                   "  event step\n    call.i game_end 0\n    popz.v\n  end\nend\n"
                                   "room rm_main\n  size 64 64\n  instance obj_ask 0 0\nend\n");
    const GameRun run = PlayGameFile(game, {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "{ { bsl_Script_scr_where,bsl_Object_obj_ask_Create_0,0 },  }\n")) << run.output;
}

// A game that hands over to itself runs twice in one process: the second run starts from
// clean tables. Where every block is counted (the sanitizer builds), the memory counter at the
// start of the second run equals the first run's (a caption the first run set included).
TEST_F(RunnerWiring, AGameSwitchStartsFromCleanTables)
{
    const std::string captioned = Write("name captioned\nwindow 64 64\n"
                                        "room rm_main\n  size 64 64\n  code\n"
                                        "    push.s \"a caption longer than any short text\"\n    conv.s.v\n"
                                        "    call.i window_set_caption 1\n    popz.v\n"
                                        "    call.i game_end 0\n    popz.v\n  end\nend\n",
                                        "captioned.unx");
    for (const std::string name : {"scripts", "event_depth", "room_errors", "captioned"}) {
        const std::string game = name == "captioned" ? captioned
                                                     : std::string(RUNNER_BINARY_DIR) + "/games/" + name + ".unx";
        const GameRun run = PlayGameFile(game, {"-noerrors", "-exit", game});
        ASSERT_EQ(run.status, 0) << name << "\n" << run.output;
        std::vector<std::string> counts;
        for (const std::string& line : run.lines)
            if (line.rfind("MemoryManager allocated: ", 0) == 0) counts.push_back(line);
        ASSERT_EQ(counts.size(), 2u) << name << "\n" << run.output;
#if RUNNER_SYSTEM_ALLOC
        EXPECT_EQ(counts[0], counts[1]) << name;
#endif
    }
}

}  // namespace
