// The Steam connection played through bytecode in the real runner: a copy of the runner in a
// folder of its own, once without the client library (the normal case here) and once with the
// stand-in library beside it, answering from a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "world/game_run_support.h"

namespace {

namespace fs = std::filesystem;

// A private folder holding a copy of the runner (and the stand-in when asked).
struct GameFolder {
    explicit GameFolder(bool standin)
    {
        char dir[] = "/tmp/rt_steam_XXXXXX";
        path = mkdtemp(dir) ? dir : "";
        fs::copy_file(RUNNER_EXE, path + "/runner");
        if (standin)
            fs::copy_file(RUNNER_STEAM_STANDIN, path + "/libsteam_api.so");
    }
    // Takes the script, steam_appid.txt and the copies away together, so a test has to read its
    // files before the folder goes out of scope.
    ~GameFolder() { fs::remove_all(path); }
    // An empty script writes no file and passes no variable. The game file is played from the
    // build directory; only the runner and the library are private copies.
    GameRun Play(const std::string& script = "")
    {
        std::vector<std::pair<std::string, std::string>> env;
        if (!script.empty()) {
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the file before the runner is started.
            std::ofstream(path + "/script.txt") << script;
            env.push_back({"RUNNER_STEAM_SCRIPT", path + "/script.txt"});
        }
        return PlayGameWith(path + "/runner", std::string(RUNNER_BINARY_DIR) + "/games/steam_connection.unx", {},
                            env);
    }
    std::string path;
};

// True when the lines appear in this order (others may come between).
bool InOrder(const GameRun& run, const std::vector<std::string>& lines)
{
    // Walks the output once and moves on only when the wanted line is met, comparing whole lines.
    // For {A, B} the output A, X, B brings next to 2 and passes; B, A stops at 1 and fails. An
    // empty list passes.
    size_t next = 0;
    for (const std::string& line : run.lines)
        if (next < lines.size() && line == lines[next])
            ++next;
    return next == lines.size();
}

}  // namespace

TEST(SteamGame, WithoutTheLibraryEveryBuiltinAnswersOffAndTheGameRunsOn)
{
    ScratchHome home;
    GameFolder folder(false);
    const GameRun run = folder.Play();
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(InOrder(run, {"steamfile:" + folder.path + "/steam_appid.txt", "Steam_Init",
                              "Failed LoadSteamLib() call: Error loading libsteam_api.so",
                              "SteamInit failed: Error loading libsteam_api.so"}))
        << run.output;
    // The id file is written even though the library could not be loaded.
    EXPECT_EQ(FileText(folder.path + "/steam_appid.txt"), "480");
    // The whole map is compared, so a probe too many or too few fails as well as a wrong value.
    // Texts are printed in brackets, which makes an empty one visible as [].
    const std::map<std::string, std::string> expected = {
        {"initialised", "0"}, {"persona", "[]"},   {"app", "-1"},          {"account", "-1"},
        {"steamid", "-1"},    {"language", "[]"},  {"logged on", "-1"},    {"overlay 5", "-1"},
        {"overlay 6", "-1"},  {"overlay -1", "-1"}, {"activated 1", "-1"}, {"ready 1", "-1"},
        {"persona request", "0"}, {"cloud read", "[]"}, {"quota", "-1"},   {"query", "-1"},
        {"activated 2", "-1"}, {"ready 2", "-1"},  {"set stat", "-1"},     {"set achievement", "-1"},
        {"upload", "-1"}};
    EXPECT_EQ(GameProbes(run.output), expected);
    // The connection never came up, so there must be nothing to shut down at the end.
    EXPECT_EQ(run.output.find("Steam_Shutdown"), std::string::npos);
}

TEST(SteamGame, TheStandInBesideTheRunnerIsLoadedAndCalledBack)
{
    ScratchHome home;
    GameFolder folder(true);
    // An "answer" line sets what a call returns, and an "at" line delivers something in the given
    // frame. That timing is what separates the first round of probes from the second.
    const GameRun run = folder.Play(
        "answer ISteamUtils_GetAppID 480\n"
        "answer ISteamFriends_GetPersonaName StandinPlayer\n"
        "answer ISteamUser_GetSteamID 76561197960287930\n"
        "answer ISteamUser_BLoggedOn 1\n"
        "answer ISteamApps_GetCurrentGameLanguage english\n"
        "answer ISteamFriends_GetFriendPersonaName Ann\n"
        "answer ISteamUserStats_SetStatInt32 1\n"
        "answer ISteamUserStats_SetAchievement 1\n"
        "answer ISteamUserStats_StoreStats 1\n"
        "answer ISteamUGC_CreateQueryAllUGCRequest 77\n"
        "answer ISteamUserStats_GetLeaderboardName board\n"
        "# the overlay opens and this game's statistics arrive in the second frame\n"
        "at 2 notify 331 01\n"
        "at 2 notify 1101 e001000000000000 01000000 0100000000000000\n"
        "# the find fails once with an IO failure, then finds the leaderboard\n"
        "at 5 result ISteamUserStats_FindLeaderboard 0 1 0700000000000000 01\n"
        "at 6 result ISteamUserStats_FindLeaderboard 1 0 0700000000000000 01\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FileText(folder.path + "/steam_appid.txt"), "480");
    // The account is the low half of the 64-bit id: 76561197960287930 - 0x0110000100000000 =
    // 22202. The overlay and statistics read 0 in the first round and 1 in the second, since their
    // notices arrive in between.
    const std::map<std::string, std::string> expected = {
        {"initialised", "1"},   {"persona", "[StandinPlayer]"}, {"app", "480"},   {"account", "22202"},
        {"steamid", "76561197960287930"}, {"language", "[english]"}, {"logged on", "1"}, {"overlay 5", "1"},
        {"overlay 6", "0"},     {"overlay -1", "0"},  {"activated 1", "0"},  {"ready 1", "0"},
        {"persona request", "0"}, {"cloud read", "[]"}, {"quota", "0"},     {"query", "77"},
        {"activated 2", "1"},   {"ready 2", "1"},     {"set stat", "1"},     {"set achievement", "1"},
        {"upload", "1"}};
    EXPECT_EQ(GameProbes(run.output), expected);
    // "trueSteam_Init" is one line on purpose: the message before it ends without a newline, so
    // the next one is joined to it.
    EXPECT_TRUE(InOrder(run, {"Steam_Init", "Steam - SteamAPI_InitSafe", "standin: SteamAPI_InitSafe",
                              "Steam - SteamClient()->SetWarningMessageHook()", "standin warning",
                              "Steam - Steam_UserStats_Init()", "Steam - Steam_RemoteStorage_Init()",
                              "Steam - Steam_Screenshots_Init()", "Steam - Steam_Friends_Init()",
                              "Steam - Steam_UGC_Init()", "Logged in steam user id 76561197960287930",
                              "Found 0 subscribed items", "g_bSteamInitialised being set to trueSteam_Init",
                              "LoadSteamLib and _steamInit both ok"}))
        << run.output;
    // This search starts again from the top of the output, so it proves an order within its own
    // list but none against the list above. The upload must come after the retried find, and the
    // callbacks must be unregistered before the library is shut down.
    EXPECT_TRUE(InOrder(run, {"standin: ISteamFriends_ActivateGameOverlay \"Achievements\"",
                              "steam event user_persona_name 0", "Steam overlay now active",
                              "Received stats and achievements from Steam",
                              "IO Error finding leaderboard \"board\" - retrying", "StoreStats called",
                              "found leaderboard: board", "Sending queued LB post: board, 10 ",
                              "standin: ISteamUserStats_UploadLeaderboardScore 7 1 10 ptr 0", "Steam_Shutdown",
                              "standin: SteamAPI_UnregisterCallback 331", "standin: SteamAPI_Shutdown"}))
        << run.output;
    // The game sets both a statistic and an achievement, yet one store has to cover the two.
    EXPECT_EQ(GameLines(run, {"standin: ISteamUserStats_StoreStats"}).size(), 1u);
}

TEST(SteamGame, SteamNotRunningKeepsTheGameOff)
{
    ScratchHome home;
    GameFolder folder(true);
    // The library loads here and its start is refused, a different path from the missing library
    // of the first test.
    const GameRun run = folder.Play("initsafe 0\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(InOrder(run, {"Steam - SteamAPI_InitSafe", "SteamAPI_InitSafe() failed", "Steam_Init",
                              "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)"}))
        << run.output;
    // Indexing the map yields an empty text for a probe that was not printed, so a game that
    // stopped early fails here too.
    EXPECT_EQ(GameProbes(run.output)["initialised"], "0");
    // A start that failed must not be paired with a library shutdown.
    EXPECT_EQ(run.output.find("standin: SteamAPI_Shutdown"), std::string::npos);
}
