// Steam statistics and achievements (refused until they arrive, stored once a frame), cloud
// files, sharing and publishing, and screenshots.
#include <unistd.h>

#include "builtins/steam_test_support.h"
#include "platform/file_area_support.h"

namespace {

// Both callers pass result 1, so the game's id alone decides whether the notice counts.
SteamStatsReceived Received(uint64_t game, int32_t result)
{
    return SteamStatsReceived{game, result, 1};
}

}  // namespace

TEST_F(SteamTest, StatisticsWaitForTheirArrivalAndAreStoredOnceAFrame)
{
    // The fake knows the value from the start, so the 0 read below comes from the refusal and not
    // from a missing statistic.
    Fake().statInts["kills"] = 4;
    StartWith(-480);
    EXPECT_EQ(Fake().Count("RequestCurrentStats"), 1);
    EXPECT_EQ(Real("steam_stats_ready", {}), 0);
    EXPECT_EQ(Real("steam_get_stat_int", {S("kills")}), 0);
    EXPECT_EQ(Real("steam_set_stat_int", {S("kills"), R(9)}), 0);   // refused, not queued
    // The refused 9 must not reach Steam, neither now nor once the statistics arrive; the read of
    // 4 further down covers the second half.
    EXPECT_EQ(Fake().statInts["kills"], 4);

    // Another game's statistics change nothing.
    Fake().Notify(1101, Received(999, 1));
    Frame();
    EXPECT_EQ(Real("steam_stats_ready", {}), 0);
    Fake().Notify(1101, Received(480, 1));
    Frame();
    EXPECT_EQ(Real("steam_stats_ready", {}), 1);
    // The arrival by itself leaves nothing to store.
    EXPECT_EQ(Fake().Count("StoreStats"), 0);

    EXPECT_EQ(Real("steam_get_stat_int", {S("kills")}), 4);
    EXPECT_EQ(Real("steam_get_stat_int", {S("unknown")}), 0);
    EXPECT_EQ(Real("steam_set_stat_int", {S("kills"), R(5)}), 1);
    EXPECT_EQ(Real("steam_set_stat_int", {S("kills"), R(6)}), 1);
    EXPECT_EQ(Real("steam_set_stat_float", {S("speed"), R(2.5)}), 1);
    EXPECT_EQ(Real("steam_set_achievement", {S("WIN")}), 1);
    // Four accepted changes lead to one store in this frame, and the next frame makes none because
    // nothing is pending any more.
    Frame();
    EXPECT_EQ(Fake().Count("StoreStats"), 1);
    Frame();
    EXPECT_EQ(Fake().Count("StoreStats"), 1);
    EXPECT_EQ(Real("steam_get_stat_float", {S("speed")}), 2.5);
    EXPECT_EQ(Real("steam_get_achievement", {S("WIN")}), 1);
    EXPECT_EQ(Real("steam_get_achievement", {S("LOSE")}), 0);

    // A store Steam refuses is tried again the next frame.
    Fake().storeResult = false;
    // The change stays pending while the store is refused: two frames bring the count from 1 to 3.
    // The first store that succeeds makes it 4 and ends the retries, so the last frame adds
    // nothing.
    EXPECT_EQ(Real("steam_clear_achievement", {S("WIN")}), 1);
    Frame();
    Frame();
    EXPECT_EQ(Fake().Count("StoreStats"), 3);
    Fake().storeResult = true;
    Frame();
    Frame();
    EXPECT_EQ(Fake().Count("StoreStats"), 4);

    // The built-in answers 0 although the call is made, so the recorded call is what proves the
    // reset. Its 0 leaves the achievements alone.
    EXPECT_EQ(Real("steam_reset_all_stats", {}), 0);
    EXPECT_EQ(Fake().calls.back(), "ResetAll 0");
    // A result other than 1 is only reported in the debug output.
    Fake().Notify(1102, SteamStatsStored{480, 8});
    Frame();
    EXPECT_NE(Output().find("StoreStats - some failed to validate\n"), std::string::npos);
}

TEST_F(SteamTest, CloudFilesWriteReadAndDelete)
{
    StartWith(-480);
    EXPECT_EQ(Real("steam_file_write", {S("a.txt"), S("hello"), R(5)}), 1);
    // The write is followed by exactly these two calls, in this order; both name the file that was
    // just written.
    const std::vector<std::string> tail(Fake().calls.end() - 2, Fake().calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Forget a.txt", "Sync a.txt -1"}));
    EXPECT_EQ(Text("steam_file_read", {S("a.txt")}), "hello");
    EXPECT_EQ(Real("steam_file_exists", {S("a.txt")}), 1);
    EXPECT_EQ(Real("steam_file_size", {S("a.txt")}), 5);
    EXPECT_EQ(Real("steam_get_quota_total", {}), 1000);
    EXPECT_EQ(Real("steam_get_quota_free", {}), 600);
    EXPECT_EQ(Real("steam_is_cloud_enabled_for_account", {}), 1);
    EXPECT_EQ(Real("steam_is_cloud_enabled_for_app", {}), 0);
    EXPECT_EQ(Real("steam_file_delete", {S("a.txt")}), 1);
    EXPECT_EQ(Real("steam_file_exists", {S("a.txt")}), 0);
    // Empties the output so that the comparisons below see the message of the read alone.
    Output();

    EXPECT_EQ(Text("steam_file_read", {S("a.txt")}), "");
    EXPECT_EQ(Output(), "File read failed: file does not exist\n");
    Fake().files["empty"] = "";
    // A missing file and an empty one both read as an empty text; only the message tells them
    // apart.
    EXPECT_EQ(Text("steam_file_read", {S("empty")}), "");
    EXPECT_EQ(Output(), "");

    // The size is kept within the text.
    struct Case {
        double size;
        const char* stored;
    };
    // For the three characters of "abc", a size of 100 is cut to 3, 2 is kept and -4 becomes 0.
    // Each of these writes counts as a success, the empty one included.
    for (const Case& c : {Case{100, "abc"}, Case{2, "ab"}, Case{-4, ""}}) {
        EXPECT_EQ(Real("steam_file_write", {S("b"), S("abc"), R(c.size)}), 1);
        EXPECT_EQ(Fake().files["b"], c.stored) << c.size;
    }
}

TEST_F(SteamTest, WriteFilePrefersTheSaveAreaCopyAndScreenshotsFindTheirFile)
{
    InFileArea in;
    // The same name exists in both places with different contents, so the text that reaches the
    // cloud shows which copy was chosen.
    WriteTestFile(in.area.savePrefix + "steamlocal.txt", "from save");
    WriteTestFile(in.area.exeDir + "/assets/steamlocal.txt", "from bundle");
    WriteTestFile(in.area.exeDir + "/assets/bundleonly.txt", "bundle");
    StartWith(-480);
    EXPECT_EQ(Real("steam_file_write_file", {S("cloud.txt"), S("steamlocal.txt")}), 1);
    EXPECT_EQ(Fake().files["cloud.txt"], "from save");
    EXPECT_EQ(Real("steam_file_write_file", {S("cloud2.txt"), S("bundleonly.txt")}), 1);
    EXPECT_EQ(Fake().files["cloud2.txt"], "bundle");
    Output();
    EXPECT_EQ(Real("steam_file_write_file", {S("cloud3.txt"), S("nowhere.txt")}), 0);
    // The message names the file as the game gave it, without the folders that were searched.
    EXPECT_EQ(Output(), "Failed to find local file nowhere.txt\n");

    EXPECT_EQ(Real("steam_send_screenshot", {S("nowhere.png"), R(4), R(3)}), -1);
    EXPECT_EQ(Output(), "steam_send_screenshot: failed to find file nowhere.png\n");
    EXPECT_EQ(Real("steam_send_screenshot", {S("steamlocal.txt"), R(4), R(3)}), 77);
    // The library gets the full path of the copy that was found, here the one in the save area,
    // and the built-in hands back the fake's handle 77.
    EXPECT_EQ(Fake().calls.back(), "Screenshot " + in.area.savePrefix + "steamlocal.txt 4x3");

    EXPECT_EQ(Real("steam_is_screenshot_requested", {}), 0);
    Fake().Notify(2302, SteamScreenshotRequested{0});
    Frame();
    EXPECT_EQ(Real("steam_is_screenshot_requested", {}), 1);
    // Asking takes the request: the first call answers 1 and clears it, so a game sees each
    // request once.
    EXPECT_EQ(Real("steam_is_screenshot_requested", {}), 0);
    // The copy in the save area would otherwise keep hiding a bundled file of the same name.
    unlink((in.area.savePrefix + "steamlocal.txt").c_str());
}

TEST_F(SteamTest, OnePublishAtATimeSharingOnlyTheFilesItNames)
{
    Fake().files = {{"level.dat", "x"}, {"shot.png", "y"}};
    StartWith(-480);
    EXPECT_EQ(Real("steam_file_share", {S("none")}), 0);
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("level.dat"), S(""), S("T"), S("D")}), 1);
    // The count also covers the refused share of "none" above: a file that is not in the cloud is
    // turned down before any call.
    EXPECT_EQ(Fake().callsOf["Share"].size(), 1u);   // no preview, one share
    Output();
    // The first publish is still waiting for its share, and that is enough to refuse another.
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("level.dat"), S("shot.png"), S("T"), S("D")}), 0);
    EXPECT_EQ(Output(), "Workshop publish already in progress...\n");

    Fake().Answer(Fake().callsOf["Share"][0], SteamFileShared{1, 5, {}});
    Frame();
    ASSERT_EQ(Fake().callsOf["Publish"].size(), 1u);
    // The empty field between the bars is the preview that was not given.
    EXPECT_EQ(Fake().calls.back(), "Publish level.dat||480|T|D");
    Fake().Answer(Fake().callsOf["Publish"][0], SteamFilePublished{1, 99, false});
    Frame();
    EXPECT_NE(Output().find("File share success\nworkshop publish success\n"), std::string::npos);

    // With a preview both files are shared; a failed share publishes nothing.
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("level.dat"), S("shot.png"), S("T"), S("D")}), 1);
    // One share from the first publish and two from this one, so the new calls are numbers 1 and
    // 2.
    ASSERT_EQ(Fake().callsOf["Share"].size(), 3u);
    Fake().Answer(Fake().callsOf["Share"][1], SteamFileShared{1, 6, {}});
    Fake().Answer(Fake().callsOf["Share"][2], SteamFileShared{2, 7, {}}, true);
    Frame();
    // The count stays at the one publish made earlier, although the first of the two shares
    // succeeded.
    EXPECT_EQ(Fake().callsOf["Publish"].size(), 1u);
    EXPECT_NE(Output().find("File share success\nFile share failed: IO Failure\n"), std::string::npos);
    // A failed share has to end the publish in progress, or every later one would be refused.
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("level.dat"), S(""), S("T"), S("D")}), 1);
}
