// The runner process from its start to its end: the game file search, the start-up log,
// exit statuses and game switching. The process tests run the real executable.
#include <gtest/gtest.h>

#include "platform/system/command_line.h"
#include "world/run/startup.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RunResult {
    std::string output;  // standard output and error
    int status = -1;
};

RunResult RunRunner(const std::string& args, const std::string& directory = ".")
{
    std::string command = "cd '" + directory + "' && " RUNNER_EXE " " + args + " 2>&1";
    RunResult r;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A directory with small game files: a container with no chunks is a game that loads
// nothing and ends at once.
class GameDir {
public:
    GameDir()
    {
        char templ[] = "/tmp/rt_startup_XXXXXX";
        path = mkdtemp(templ);
    }
    ~GameDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string AddGame(const std::string& name)
    {
        std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << std::string("FORM\0\0\0\0", 8);
        return file;
    }
    std::string path;
};

// Every line in order (each found after the previous one).
void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        at = found + line.size();
    }
}

}  // namespace

TEST(StartupProcess, NoGameFileEndsWithStatus1)
{
    GameDir dir;
    RunResult r = RunRunner("", dir.path);
    EXPECT_EQ(r.status, 1) << r.output;
    ExpectInOrder(r.output, {"*     Quon Games Linux Runner V1.3    *", "CommandLine: -game game.unx\n",
                             "ShowMessage: Unable to find game!!: game.unx\n"});
    // The start-up log stays silent without "-debugoutput".
    EXPECT_EQ(r.output.find("Create Error Form"), std::string::npos);
}

TEST(StartupProcess, TheLastGameGivenWins)
{
    GameDir dir;
    RunResult r = RunRunner("-game first.unx -game /no/such/Dir/Second.unx", dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Unable to find game!!: /no/such/Dir/Second.unx\n"), std::string::npos) << r.output;
    // Names that would leave the bundle and the save area are not looked up there.
    r = RunRunner("-game ../no-such-dir/x.unx", dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Unable to find game!!: ../no-such-dir/x.unx\n"), std::string::npos) << r.output;
}

TEST(StartupProcess, DebugOutputPrintsTheStartUpLogInOrder)
{
    GameDir dir;
    dir.AddGame("g.unx");
    // A game named relative to the starting directory is played from there.
    RunResult r = RunRunner("-debugoutput log.txt -game g.unx", dir.path);
    EXPECT_EQ(r.status, 0) << r.output;
    std::string game = dir.path + "/g.unx";
    ExpectInOrder(r.output, {
        "CommandLine: -debugoutput log.txt -game g.unx -game game.unx\n",
        "MemoryManager allocated: ",
        "Create Error Form\n",
        "*     Quon Games Runner v1.0(999)[r32908]    *\n",
        "RunnerLoadGame: g.unx\n",
        "RunnerLoadGame() - " + game + "\n",
        "Reading File " + game + "\n",
        "Loaded File " + game + "(8)\n",
        "IFF wad found\n",
        "Get Resolution\n",
        "Create Window\n",
        "Init Graphics\n",
        "Background_InitTextures()\n",
        "Sprite_InitTextures()\n",
        "Font_InitTextures()\n",
        "IO Init\n",
        "Process Messages\n",
        "Splash!\n",
        "Start Frame\n",
        "Part Create Textures\n",
        "Debug Init Remote Interface\n",
        "VM Init\n",
        "Create Score Form\n",
        "Create Load Form\n",
        "Do The Work\n",
        "LoadGameData()\n",
        "PrepareGame()\n",
        "Finished PrepareGame() \n",
        "Run_Start\n",
    });
}

TEST(StartupProcess, ExitGameIsPlayedNextAsAChainedGame)
{
    GameDir dir;
    std::string first = dir.AddGame("first.unx");
    std::string second = dir.AddGame("second.unx");
    RunResult r = RunRunner("-debugoutput x -game " + first + " -exit " + second, dir.path);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"RunnerLoadGame: " + first + "\n", "Run_Start\n", "RunnerLoadGame: " + second + "\n",
                             "Run_Start\n"});
    EXPECT_EQ(r.output.find("RunnerLoadGame", r.output.find("RunnerLoadGame: " + second) + 20 + second.size()),
              std::string::npos)
        << "the return game is played once";

    // A switched-to game that is missing ends its run, not the process at once; the process
    // still reports the failed start.
    r = RunRunner("-game " + first + " -exit " + dir.path + "/gone.unx", dir.path);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Unable to find game!!: " + dir.path + "/gone.unx"), std::string::npos) << r.output;
}

TEST(GameSwitch, BuildsTheNextCommandLine)
{
    g_GameSwitch = {"next game.unx", "back.unx", false};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(GameSwitch_BuildCommandLine());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-game \"next game.unx\" -exit \"back.unx\"");
    EXPECT_EQ(g_CommandLineText.text, "-game \"next game.unx\" -exit \"back.unx\"");
    EXPECT_FALSE(g_CommandLineText.trailingDefaultGame);
    EXPECT_TRUE(g_GameSwitch.chained);
    EXPECT_TRUE(g_GameSwitch.pending.empty());
    EXPECT_TRUE(g_GameSwitch.returnGame.empty());
    CommandLine_Parse(g_CommandLineText.text.c_str());
    EXPECT_EQ(g_CommandLine.gameFile, "next game.unx");
    EXPECT_EQ(g_CommandLine.exitGame, "back.unx");

    g_GameSwitch = {"only.unx", "", false};
    ASSERT_TRUE(GameSwitch_BuildCommandLine());
    EXPECT_EQ(g_CommandLineText.text, "-game \"only.unx\"");

    // Nothing pending: no next run.
    EXPECT_FALSE(GameSwitch_BuildCommandLine());
}

TEST(GameSwitch, QuoteInANameCannotInjectOptions)
{
    g_CommandLineText = {"unchanged", false};
    for (auto [pending, back] : {std::pair{"x\" -debug \"y.unx", ""}, std::pair{"ok.unx", "r\" -exit \"evil"}}) {
        g_GameSwitch = {pending, back, false};
        EXPECT_FALSE(GameSwitch_BuildCommandLine()) << pending;
        EXPECT_EQ(g_CommandLineText.text, "unchanged");
        EXPECT_TRUE(g_GameSwitch.pending.empty());
    }
}
