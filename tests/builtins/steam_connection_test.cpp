// The Steam connection: its start and failure logs, the values every steam_* built-in gives
// while Steam is off, and the overlay, user and application built-ins while it is on.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "builtins/steam_test_support.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"
#include "services/steam.h"
#include "services/steam_builtins.h"
#include "vm/calls/builtin_table.h"
#include "world/gamefile/header.h"

namespace {

// The file sits beside the test program and not in the working directory. The first test also
// expects this same path in the log, after "steamfile:".
std::string AppIdFile()
{
    return File_GetDirectory(GetExecutablePath()) + "/steam_appid.txt";
}

// A file that can't be opened gives an empty string and no error, so a missing file fails the
// comparison with "480" instead of stopping the test. Binary mode keeps the bytes exactly as
// written.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Expected off answers: a real, a text, or the int64 -1.
struct OffCase {
    const char* name;
    enum { Real, Text, Int64 } kind;
    // Used for real and int64 answers only. A text row carries 0 here, and its answer is always
    // compared with an empty string.
    double value;
};

}  // namespace

TEST_F(SteamTest, WithoutTheLibraryTheStartFailsInOrderAndEveryBuiltinGivesItsOffValue)
{
    // Removes a file left by an earlier run, so the "480" read later must have been written by
    // this start. It doesn't matter if there is none to remove.
    unlink(AppIdFile().c_str());
    StartWith(480, false);   // no stand-in: the library is not on this machine
    const std::string log = Output();
    // The expected text stops after the colon because the system's reason for the failed load
    // follows and differs between machines. The next search picks the log up again after that
    // reason.
    const std::string expected = "steamfile:" + AppIdFile() + "\nSteam_Init\nError: Failed to load libsteam_api.so: ";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find("\nFailed LoadSteamLib() call: Error loading libsteam_api.so\n"
                       "SteamInit failed: Error loading libsteam_api.so\n"),
              std::string::npos)
        << log;
    // The id is written before the library is loaded, so the file exists even though the start
    // failed. It holds just the digits, with no line end.
    EXPECT_EQ(ReadFile(AppIdFile()), "480");
    unlink(AppIdFile().c_str());

    // The off value is not the same everywhere, so look a name up here before relying on -1.
    // Opening a browser, user or store overlay, asking for another user's name, both resets,
    // starting an item update and steam_initialised answer 0. Text built-ins answer an empty text,
    // and the user id and the query creators answer an int64.
    const std::vector<OffCase> cases = {
        {"steam_is_overlay_enabled", OffCase::Real, -1}, {"steam_is_overlay_activated", OffCase::Real, -1},
        {"steam_get_persona_name", OffCase::Text, 0}, {"steam_initialised", OffCase::Real, 0},
        {"steam_is_cloud_enabled_for_app", OffCase::Real, -1}, {"steam_is_cloud_enabled_for_account", OffCase::Real, -1},
        {"steam_file_persisted", OffCase::Real, -1}, {"steam_get_quota_total", OffCase::Real, -1},
        {"steam_get_quota_free", OffCase::Real, -1}, {"steam_file_write", OffCase::Real, -1},
        {"steam_file_write_file", OffCase::Real, -1}, {"steam_file_read", OffCase::Text, 0},
        {"steam_file_delete", OffCase::Real, -1}, {"steam_file_exists", OffCase::Real, -1},
        {"steam_file_size", OffCase::Real, -1}, {"steam_file_share", OffCase::Real, -1},
        {"steam_publish_workshop_file", OffCase::Real, -1}, {"steam_is_screenshot_requested", OffCase::Real, -1},
        {"steam_send_screenshot", OffCase::Real, -1}, {"steam_is_user_logged_on", OffCase::Real, -1},
        {"steam_get_user_steam_id", OffCase::Int64, -1}, {"steam_current_game_language", OffCase::Text, 0},
        {"steam_available_languages", OffCase::Text, 0}, {"steam_activate_overlay_browser", OffCase::Real, 0},
        {"steam_activate_overlay_user", OffCase::Real, 0}, {"steam_activate_overlay_store", OffCase::Real, 0},
        {"steam_get_user_persona_name", OffCase::Real, 0}, {"steam_set_achievement", OffCase::Real, -1},
        {"steam_get_achievement", OffCase::Real, -1}, {"steam_clear_achievement", OffCase::Real, -1},
        {"steam_set_stat_int", OffCase::Real, -1}, {"steam_set_stat_float", OffCase::Real, -1},
        {"steam_set_stat_avg_rate", OffCase::Real, -1}, {"steam_get_stat_int", OffCase::Real, -1},
        {"steam_get_stat_float", OffCase::Real, -1}, {"steam_get_stat_avg_rate", OffCase::Real, -1},
        {"steam_reset_all_stats", OffCase::Real, 0}, {"steam_reset_all_stats_achievements", OffCase::Real, 0},
        {"steam_stats_ready", OffCase::Real, -1}, {"steam_create_leaderboard", OffCase::Real, -1},
        {"steam_upload_score", OffCase::Real, -1}, {"steam_download_scores_around_user", OffCase::Real, -1},
        {"steam_download_scores", OffCase::Real, -1}, {"steam_download_friends_scores", OffCase::Real, -1},
        {"steam_upload_score_buffer", OffCase::Real, -1}, {"steam_upload_score_ext", OffCase::Real, -1},
        {"steam_upload_score_buffer_ext", OffCase::Real, -1}, {"steam_get_app_id", OffCase::Real, -1},
        {"steam_get_user_account_id", OffCase::Real, -1}, {"steam_ugc_download", OffCase::Real, -1},
        {"steam_ugc_create_item", OffCase::Real, -1}, {"steam_ugc_start_item_update", OffCase::Real, 0},
        {"steam_ugc_set_item_title", OffCase::Real, -1}, {"steam_ugc_set_item_description", OffCase::Real, -1},
        {"steam_ugc_set_item_visibility", OffCase::Real, -1}, {"steam_ugc_set_item_tags", OffCase::Real, -1},
        {"steam_ugc_set_item_content", OffCase::Real, -1}, {"steam_ugc_set_item_preview", OffCase::Real, -1},
        {"steam_ugc_submit_item_update", OffCase::Real, -1}, {"steam_ugc_get_item_update_progress", OffCase::Real, -1},
        {"steam_ugc_subscribe_item", OffCase::Real, -1}, {"steam_ugc_unsubscribe_item", OffCase::Real, -1},
        {"steam_ugc_num_subscribed_items", OffCase::Real, -1}, {"steam_ugc_get_subscribed_items", OffCase::Real, -1},
        {"steam_ugc_get_item_install_info", OffCase::Real, -1}, {"steam_ugc_get_item_update_info", OffCase::Real, -1},
        {"steam_ugc_request_item_details", OffCase::Real, -1}, {"steam_ugc_create_query_user", OffCase::Int64, -1},
        {"steam_ugc_create_query_user_ex", OffCase::Int64, -1}, {"steam_ugc_create_query_all", OffCase::Int64, -1},
        {"steam_ugc_create_query_all_ex", OffCase::Int64, -1},
        {"steam_ugc_query_set_cloud_filename_filter", OffCase::Real, -1},
        {"steam_ugc_query_set_match_any_tag", OffCase::Real, -1}, {"steam_ugc_query_set_search_text", OffCase::Real, -1},
        {"steam_ugc_query_set_ranked_by_trend_days", OffCase::Real, -1},
        {"steam_ugc_query_add_required_tag", OffCase::Real, -1}, {"steam_ugc_query_add_excluded_tag", OffCase::Real, -1},
        {"steam_ugc_query_set_return_long_description", OffCase::Real, -1},
        {"steam_ugc_query_set_return_total_only", OffCase::Real, -1},
        {"steam_ugc_query_set_allow_cached_response", OffCase::Real, -1}, {"steam_ugc_send_query", OffCase::Real, -1},
    };
    // The count makes this test fail when rows are added or removed without updating the total: 81
    // rows here and one built-in checked separately after the loop.
    EXPECT_EQ(cases.size() + 1, 82u);   // steam_activate_overlay is below
    for (const OffCase& c : cases) {
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(c.name, &index)) << c.name;
        // The argument count comes from the registered table, so one loop can call built-ins of
        // different shapes. A count of 0 or less means no arguments are built.
        int32_t argc = 0;
        Function_GetInfo(index, nullptr, nullptr, &argc, nullptr);
        // Arguments of the wrong kind pass unnoticed: nothing is read while Steam is off.
        std::vector<ScriptValue> args;
        // Text and number alternate, starting with text: three arguments become "x", 3, "x".
        for (int32_t i = 0; i < argc; ++i)
            args.push_back(i % 2 ? R(3) : S("x"));
        ScriptValue v = Call(c.name, std::move(args));
        // The kind is checked as well as the number, because a real -1 and an int64 -1 are
        // different values to a script. The text branch stops the test on a wrong kind, since the
        // string pointer is read next.
        switch (c.kind) {
        case OffCase::Real:
            EXPECT_EQ(ValueKind(v), uint32_t(VALUE_REAL)) << c.name;
            EXPECT_EQ(v.real, c.value) << c.name;
            break;
        case OffCase::Text:
            ASSERT_EQ(ValueKind(v), uint32_t(VALUE_STRING)) << c.name;
            EXPECT_STREQ(v.str && v.str->text ? v.str->text : "", "") << c.name;
            break;
        case OffCase::Int64:
            EXPECT_EQ(ValueKind(v), uint32_t(VALUE_INT64)) << c.name;
            EXPECT_EQ(v.i64, int64_t(c.value)) << c.name;
            break;
        }
        ReleaseValue(v);
    }
    EXPECT_EQ(Real("steam_activate_overlay", {R(0)}), -1);
    // A failed start is final: a second start only says so.
    Steam_Init();
    EXPECT_NE(Output().find("Steam already initialised\n"), std::string::npos);

    // A negative id names its magnitude and writes no file. (Here, not in a test of its own:
    // only this process writes the file beside the test program.)
    StartWith(-480, false);
    const std::string negative = Output();
    EXPECT_NE(negative.find("Steam being initialised with appId 480\n"), std::string::npos) << negative;
    // The file was removed earlier in this test, so its absence here shows that this start didn't
    // write one.
    EXPECT_NE(access(AppIdFile().c_str(), F_OK), 0);
}

TEST_F(SteamTest, IdZeroStaysSilent)
{
    // The fake library is available here, so the silence comes from the id 0 and not from a
    // library that failed to load.
    StartWith(0, true);
    EXPECT_EQ(Output().find("Steam"), std::string::npos);
    EXPECT_EQ(Real("steam_initialised", {}), 0);
}

TEST_F(SteamTest, SteamNotRunningKeepsItsReason)
{
    // Settings on the fake are made before StartWith, because the start is when they are read.
    Fake().initSafe = false;
    // The negative id still connects as application 480 but writes no steam_appid.txt. The
    // remaining tests start the same way, which leaves the file to the first test alone.
    StartWith(-480);
    const std::string log = Output();
    EXPECT_NE(log.find("Steam_Init\nSteam - SteamAPI_InitSafe\nSteamAPI_InitSafe() failed\nSteam_Init\n"
                       "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(Real("steam_initialised", {}), 0);
}

TEST_F(SteamTest, TheStartAndShutDownLogInOrder)
{
    StartWith(-480);
    const std::string log = Output();
    // Compared character by character, including "true" running straight into "Steam_Init" with no
    // line end between them. The line "fake warning" comes from the fake library and follows
    // directly after the hook is set, which shows that warnings reach the log.
    const std::string tail =
        "Steam_Init\nSteam - SteamAPI_InitSafe\nSteam - SteamClient()->SetWarningMessageHook()\nfake warning\n"
        "Steam - Steam_UserStats_Init()\nSteam - Steam_RemoteStorage_Init()\nSteam - Steam_Screenshots_Init()\n"
        "Steam - Steam_Friends_Init()\nSteam - Steam_UGC_Init()\nLogged in steam user id " +
        std::to_string(Fake().steamId) +
        "\nFound 0 subscribed items\ng_bSteamInitialised being set to trueSteam_Init\n"
        "LoadSteamLib and _steamInit both ok\n";
    EXPECT_NE(log.find(tail), std::string::npos) << log;
    EXPECT_EQ(Real("steam_initialised", {}), 1);
    // Notifications and results are registered for every handler group.
    for (int32_t id : {331, 1101, 1102, 1103, 2302, 1321, 1322, 3405})
        EXPECT_EQ(Fake().callbacks.count(id), 1u) << id;
    // Shutting down must undo the start completely: the library is told once, no callback stays
    // registered, and scripts see Steam as off again.
    Steam_Shutdown();
    EXPECT_NE(Output().find("Steam_Shutdown\n"), std::string::npos);
    EXPECT_EQ(Fake().Count("Shutdown"), 1);
    EXPECT_TRUE(Fake().callbacks.empty());
    EXPECT_EQ(Real("steam_initialised", {}), 0);
}

TEST_F(SteamTest, OverlayUserAndApplication)
{
    StartWith(-480);
    // Kinds 0 to 5 are the whole valid range. 6 and -1 answer 0, which differs from the -1 given
    // while Steam is off.
    for (int kind = 0; kind <= 5; ++kind)
        EXPECT_EQ(Real("steam_activate_overlay", {R(kind)}), 1) << kind;
    EXPECT_EQ(Real("steam_activate_overlay", {R(6)}), 0);
    EXPECT_EQ(Real("steam_activate_overlay", {R(-1)}), 0);
    // The position in this list is the kind number, so changing the order would change which
    // dialog a script opens.
    const std::vector<std::string> dialogs = {"Overlay Friends",  "Overlay Community",         "Overlay Players",
                                              "Overlay Settings", "Overlay OfficialGameGroup", "Overlay Achievements"};
    // The fake records other calls too, so only those starting with "Overlay " are kept. Comparing
    // the whole list also proves that kinds 6 and -1 never reached the library.
    std::vector<std::string> seen;
    for (const std::string& c : Fake().calls)
        if (c.rfind("Overlay ", 0) == 0)
            seen.push_back(c);
    EXPECT_EQ(seen, dialogs);

    // The application id is passed on as an unsigned 32-bit number, so -1 arrives as 4294967295.
    EXPECT_EQ(Real("steam_activate_overlay_store", {R(-1)}), 1);
    EXPECT_EQ(Fake().calls.back(), "ToStore 4294967295 0");
    // The id has to travel as an int64. Doubles of this size are 16 apart, so as a real
    // 76561197960287930 would become 76561197960287936 and name a different user.
    EXPECT_EQ(Real("steam_activate_overlay_user", {S("steamid"), I64(76561197960287930)}), 1);
    EXPECT_EQ(Fake().calls.back(), "ToUser steamid 76561197960287930");

    EXPECT_EQ(Real("steam_is_overlay_activated", {}), 0);
    // The notification is followed by a frame before the built-in is asked, because the frame is
    // where the connection takes notifications in.
    Fake().Notify(331, SteamOverlayActivated{1});
    Frame();
    EXPECT_EQ(Real("steam_is_overlay_activated", {}), 1);
    Fake().Notify(331, SteamOverlayActivated{0});
    Frame();
    EXPECT_EQ(Real("steam_is_overlay_activated", {}), 0);
    EXPECT_NE(Output().find("Steam overlay now active\nSteam overlay now inactive\n"), std::string::npos);

    ScriptValue id = Call("steam_get_user_steam_id", {});
    EXPECT_EQ(ValueKind(id), uint32_t(VALUE_INT64));
    EXPECT_EQ(uint64_t(id.i64), Fake().steamId);
    // The account id is the low 32 bits of the full id. For the user id passed to the overlay
    // above, 76561197960287930, that would be 22202.
    EXPECT_EQ(Real("steam_get_user_account_id", {}), double(uint32_t(Fake().steamId)));
    // Scripts see the id as 480, although the start was given -480.
    EXPECT_EQ(Real("steam_get_app_id", {}), 480);
    EXPECT_EQ(Real("steam_is_user_logged_on", {}), 1);
    EXPECT_EQ(Text("steam_get_persona_name", {}), "Player One");
    EXPECT_EQ(Text("steam_current_game_language", {R(0)}), "english");
    EXPECT_EQ(Text("steam_available_languages", {R(0)}), "english,german");
}

TEST_F(SteamTest, AKnownPersonaNamePostsOneEventWithTheReturnedId)
{
    Fake().personas[42] = "Ann";
    StartWith(-480);
    const double id = Real("steam_get_user_persona_name", {I64(42)});
    std::vector<int32_t> events = TakeEvents();
    // A fatal check, because the first event is read right after it and an empty list would be
    // indexed out of range.
    ASSERT_EQ(events.size(), 1u);
    // The event carries the id that the call returned, which is how a script matches an answer to
    // its request. The test then destroys the event maps itself.
    EXPECT_EQ(MapReal(events[0], "id"), id);
    EXPECT_EQ(MapText(events[0], "event_type"), "user_persona_name");
    EXPECT_EQ(MapText(events[0], "persona_name"), "Ann");
    EXPECT_EQ(MapInt64(events[0], "steamid"), 42);
    DestroyMaps(events);
    // A name still being fetched gets an id and no event; ids never repeat.
    Fake().personaPending = true;
    const double next = Real("steam_get_user_persona_name", {I64(43)});
    // The request uses up a new id even though nothing is posted for it yet, so a later answer
    // can't be confused with the first one.
    EXPECT_GT(next, id);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(SteamTest, AnInterfaceTheClientDidNotGiveAnswersTheOffValue)
{
    // Without the friends interface the start still succeeds, so scripts can't use
    // steam_initialised to learn that part of Steam is missing.
    Fake().missing = {"friends"};
    StartWith(-480);
    EXPECT_EQ(Real("steam_initialised", {}), 1);
    // These answers are not those of Steam being off. The overlay gives 0 here but -1 when off,
    // and the player's name is "Unknown" here but empty when off.
    EXPECT_EQ(Real("steam_activate_overlay", {R(0)}), 0);
    EXPECT_EQ(Text("steam_get_persona_name", {}), "Unknown");
    EXPECT_EQ(Real("steam_get_user_persona_name", {I64(42)}), 0);
    EXPECT_EQ(Real("steam_activate_overlay_browser", {S("http://x")}), 0);
    // The interfaces after the first missing one are not asked for.
    EXPECT_EQ(Real("steam_get_app_id", {}), -1);
    // The account id still works, unlike the application id, so the user's id was obtained before
    // the start reached the missing interface.
    EXPECT_EQ(Real("steam_get_user_account_id", {}), double(uint32_t(Fake().steamId)));
}
