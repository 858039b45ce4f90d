// The platform-service built-ins called as the interpreter calls them: the fixed answers games
// test to learn that a service is missing, the argument checks with their exact messages, the
// cloud answers' request id, the operating-system constants of both game versions, os_version
// with and without lsb_release, and url_open handing addresses and files to the opener.
#include "builtins/builtin_call_support.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "builtins/registration.h"
#include "platform/system/async_request.h"
#include "platform/system/command_line.h"
#include "platform/file_area_support.h"
#include "services/os_info.h"
#include "services/player_launch.h"
#include "services/url_opener.h"
#include "vm/calls/builtin_table.h"
#include "vm/values/constants.h"
#include "wait_until.h"

namespace {

// Fixture for tests that care about what a call prints. Tests that check only the answer go
// through Real and Text instead, which take the same name and argument list.
class ServiceBuiltins : public BuiltinTest {
protected:
    // The output of one call with any number of arguments (the registered count is not
    // checked at run time): its debug lines and error reports.
    std::string Output(const char* name, std::vector<ScriptValue> args, ScriptValue* result = nullptr)
    {
        // An unregistered name leaves fn null. The expectation then fails with that name, and the
        // check before the call keeps the test from jumping through a null pointer, so the
        // remaining rows of a table still run.
        int32_t index = -1;
        BuiltinFn fn = nullptr;
        if (Function_Find(name, &index))
            Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        EXPECT_NE(fn, nullptr) << name;
        // The result starts as real 0, so it is a valid value to release or hand back even when
        // the lookup failed and nothing was called.
        ScriptValue r;
        SetReal(r, 0);
        testing::internal::CaptureStdout();
        // Both instance pointers are null, so only built-ins that work without a calling instance
        // can be tested through this helper.
        if (fn)
            fn(&r, nullptr, nullptr, int(args.size()), args.data());
        std::string out = testing::internal::GetCapturedStdout();
        // The arguments belong to this helper once passed in: callers build them in the call and
        // do not release them afterwards.
        for (ScriptValue& v : args)
            ReleaseValue(v);
        // A caller that passes `result` takes over the value and must release it if it holds a
        // string; otherwise it is released here.
        if (result)
            *result = r;
        else
            ReleaseValue(r);
        return out;
    }
};

TEST_F(ServiceBuiltins, FixedAnswersTellAGameTheServiceIsMissing)
{
    // A row expects either a number or a text. With `real` set, `text` is unused and stays null;
    // with `real` empty, `text` must be given, if only as "".
    struct Case {
        const char* name;
        std::vector<ScriptValue> args;
        std::optional<double> real;
        const char* text;
    };
    // A missing service is reported as 0 by some names and as -1 by others, so each row pins the
    // one its name gives: ads_get_display_width answers 0, push_cancel_local_notification -1.
    const Case cases[] = {
        {"achievement_available", {}, 0, nullptr},
        {"Quon_AchievementsAvailable", {}, 0, nullptr},
        {"achievement_login_status", {}, 0, nullptr},
        {"openfeint_accept_challenge", {}, std::nullopt, ""},
        {"facebook_status", {}, std::nullopt, "IDLE"},
        {"facebook_user_id", {}, std::nullopt, ""},
        {"facebook_accesstoken", {}, std::nullopt, ""},
        {"facebook_init", {}, 0, nullptr},
        {"url_get_domain", {R(1)}, std::nullopt, "localhost"},
        {"Quon_GetSessionKey", {}, 0, nullptr},
        {"extension_stubfunc_real", {}, 0, nullptr},
        {"extension_stubfunc_string", {}, std::nullopt, ""},
        {"push_get_first_local_notification", {R(0)}, -1, nullptr},
        {"push_cancel_local_notification", {R(0)}, -1, nullptr},
        {"os_is_paused", {}, 0, nullptr},
        {"xboxone_get_user_count", {}, -1, nullptr},
        {"switch_get_operation_mode", {}, -1, nullptr},
        {"video_open", {S("movie.mp4")}, -1, nullptr},
        {"win8_settingscharm_get_xaml_property", {R(0), S("a"), S("b")}, 0, nullptr},
        {"ads_get_display_width", {R(0)}, 0, nullptr},
    };
    for (const Case& c : cases) {
        // This tests whether a number is present, not its value: a row expecting 0 still takes the
        // numeric branch.
        if (c.real)
            EXPECT_EQ(Real(c.name, c.args), *c.real) << c.name;
        else
            EXPECT_EQ(Text(c.name, c.args), c.text) << c.name;
    }
}

TEST_F(ServiceBuiltins, ArgumentChecksReportTheirExactMessages)
{
    struct Case {
        const char* name;
        std::vector<ScriptValue> args;
        std::vector<std::string> shown;   // each must appear; empty: nothing printed
    };
    // Several rows sit on both sides of a limit: ads_disable accepts slot 4 without a word and
    // refuses 5, and ads_move refuses -1. For analytics_event_ext the name "p" followed by 1 is a
    // valid pair and a name left over at the end passes silently, while 1 before "p" is reported
    // as malformed.
    const std::vector<Case> cases = {
        {"achievement_post", {S("ach"), R(50)}, {}},
        {"achievement_post", {S("ach"), S("50")}, {"Illegal argument type"}},
        {"achievement_post", {S("ach")}, {"Illegal argument count"}},
        {"achievement_post_score", {R(1), R(2)}, {"Illegal argument type"}},
        {"achievement_event", {S("e")}, {"Calling F_Quon_AchievementEvent\n"}},
        {"ads_disable", {R(5)}, {"Illegal advertising slot number"}},
        {"ads_disable", {R(4)}, {}},
        {"Quon_DisableAds", {}, {}},
        {"ads_move", {R(0), R(0), R(-1)}, {"Illegal advertising slot number"}},
        {"ads_get_display_height", {R(7)}, {"Illegal advertising slot number"}},
        {"analytics_event_ext", {S("ev"), S("p"), R(1), S("odd")}, {}},
        {"analytics_event_ext", {S("ev"), R(1), S("p")}, {"malformed analytics parameter must be string, number pair"}},
        {"cloud_string_save", {R(1), R(2)}, {"Illegal argument type"}},
        {"cloud_string_save", {S("x")}, {"Illegal argument count"}},
        {"winphone_tile_title", {S("t")}, {"Windows Phone functionality not supported on this platform\n"}},
        {"winphone_tile_title", {R(3)}, {"incorrect arguments to winphone_tile_title( title )\n"}},
        {"winphone_tile_count", {R(3)}, {"Windows Phone functionality not supported on this platform\n"}},
        {"winphone_tile_cycle_images", {},
         {"incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n",
          "Illegal argument count"}},
        {"push_local_notification", {R(0), R(0), S("t"), S("m")},
         {"Push notification functionality not supported on this platform\n"}},
        {"win8_device_touchscreen_available", {}, {"Windows8 functionality not supported\n"}},
        {"url_open", {R(1)}, {"Illegal argument type"}},
        {"url_open_ext", {}, {"Illegal argument count"}},
    };
    for (const Case& c : cases) {
        const std::string out = Output(c.name, c.args);
        // An empty list demands complete silence, and the loop below then has nothing to do. The
        // other rows search for a part of the output, because a report may carry more text around
        // the message.
        if (c.shown.empty())
            EXPECT_EQ(out, "") << c.name;
        for (const std::string& text : c.shown)
            EXPECT_NE(out.find(text), std::string::npos) << c.name << " printed: " << out;
    }
    // One notice per call, never two.
    const std::string twice = Output("win8_device_touchscreen_available", {});
    // The whole output is compared here, as the search used for the table would also accept a
    // notice printed twice.
    EXPECT_EQ(twice, "Windows8 functionality not supported\n");
}

TEST_F(ServiceBuiltins, CloudSavesAnswerTheNextRequestIdWithoutTakingIt)
{
    // Read before the first call: the counter's present value is the id the next real request
    // would get. Two saves and a synchronise must all answer it, which they could not if one of
    // them advanced the counter.
    const int32_t next = g_HttpRequestCount;
    EXPECT_EQ(Real("cloud_string_save", {S("data"), S("desc")}), next);
    EXPECT_EQ(Real("cloud_string_save", {S("data"), S("desc")}), next);
    EXPECT_EQ(Real("cloud_synchronise", {}), next);
    EXPECT_EQ(g_HttpRequestCount, next);
    // A file in neither place is named on the debug output and answers 0.
    InFileArea in;
    ScriptValue r;
    // Output is used rather than Real because both the printed line and the answer matter here.
    const std::string out = Output("cloud_file_save", {S("nowhere.sav"), S("d")}, &r);
    EXPECT_EQ(r.real, 0);
    EXPECT_EQ(out, "ERROR!!! :: Failed to open file: nowhere.sav\n");
    // Once the file exists in the save area, its bare name is enough to find it, and the answer is
    // again the unchanged id, even after the calls above.
    WriteTestFile(in.area.savePrefix + "slot.sav", "bytes");
    EXPECT_EQ(Real("cloud_file_save", {S("slot.sav"), S("d")}), next);
}

TEST(ServiceConstants, TheVersionFlagPicksOsPspOrTheKeyboardViews)
{
    struct Case {
        bool version2;
        bool psp, kbv;
    };
    // The two versions are mirror images: the first has os_psp and no kbv_ names, the second has
    // the kbv_ names and no os_psp.
    for (const Case c : {Case{false, true, false}, Case{true, false, true}}) {
        // The table outlives a pass. Without emptying it, os_psp from the first pass would still
        // be found in the second, where it must be absent.
        Constant_Free();
        InitOSConstants(c.version2);
        ScriptValue v;
        // A value no constant here has, so a lookup that reports success without writing its
        // result fails the comparison.
        SetReal(v, -99);
        EXPECT_EQ(Constant_Lookup("os_psp", &v), c.psp);
        if (c.psp)
            EXPECT_EQ(v.real, 2);
        EXPECT_EQ(Constant_Lookup("kbv_type_default", &v), c.kbv);
        EXPECT_EQ(Constant_Lookup("kbv_autocapitalize_characters", &v), c.kbv);
        // These names must exist with the same values whichever version is chosen, so the list is
        // checked in both passes.
        const std::pair<const char*, double> values[] = {
            {"os_linux", 6}, {"os_windows", 0}, {"os_amazon", 19}, {"os_llvm_winphone", 65543},
            {"device_ios_unknown", -1}, {"device_emulator", 256}, {"device_tablet", 2},
            {"browser_ie_mobile", 10}, {"achievement_challenge_launched", 1011},
            {"achievement_stat_event", 1015}, {"asset_timeline", 8}, {"ds_type_priority", 6},
            {"fb_login_forcing_safari", 5},
        };
        for (const auto& [name, value] : values) {
            // A missing name stops the test, since v would still hold the previous name's value
            // and the comparison below would mean nothing.
            ASSERT_TRUE(Constant_Lookup(name, &v)) << name;
            EXPECT_EQ(v.real, value) << name;
        }
    }
    Constant_Free();
}

TEST(ServiceOsVersion, ReadsLsbReleaseOrAnswersMinusOneWithoutIt)
{
    const char* path = std::getenv("PATH");
    // Copied into a string at once, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = path ? path : "";
    if (access("/usr/bin/lsb_release", X_OK) == 0)
        EXPECT_GT(Platform_GetOSVersion(), 0);
    // A PATH where the shell finds no lsb_release: the command cannot run.
    setenv("PATH", "/nonexistent", 1);
    // The two failures stay distinct: -1 means the command could not run, while 0, further down,
    // means it ran but printed no number.
    EXPECT_EQ(Platform_GetOSVersion(), -1);
    // A command that prints only a label: nothing reads as a number.
    const std::string dir = testing::TempDir() + "lsb_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    {
        // The inner block closes the stream, so the script is completely written before it is run.
        std::ofstream script(dir + "/lsb_release");
        script << "#!/bin/sh\necho 'Release:\tn/a'\n";
    }
    chmod((dir + "/lsb_release").c_str(), 0700);
    // The test's directory comes first, so its script wins over an installed lsb_release; the
    // usual directories stay for other commands.
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(Platform_GetOSVersion(), 0);
    {
        // Rewriting an existing file keeps its mode, so no second chmod is needed. The answer
        // moving from 0 to 16.04 also shows that the earlier one was not remembered.
        std::ofstream script(dir + "/lsb_release");
        script << "#!/bin/sh\necho 'Release:\t16.04'\n";
    }
    EXPECT_DOUBLE_EQ(Platform_GetOSVersion(), 16.04);
    setenv("PATH", saved.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A recorder in place of the system's opener: every address it gets is one line of its file,
// followed by "inherited" when a file the game holds open reached it.
class UrlOpenTest : public ServiceBuiltins {
protected:
    // A fixed number, because the recorder script has to name the descriptor it looks for under
    // /proc.
    static constexpr int kGameFd = 77;
    void SetUp() override
    {
        ServiceBuiltins::SetUp();
        dir_ = testing::TempDir() + "opener_" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0700);
        log_ = dir_ + "/log";
        {
            std::ofstream script(dir_ + "/opener");
            // The lines go to a .part file that is renamed at the end. A rename within one
            // directory is atomic, so a test waiting for the log never reads it half written. `$$`
            // is the script's own process, so the /proc check sees what the opener inherited.
            script << "#!/bin/sh\necho \"$1\" >> '" << log_ << ".part'\n"
                   << "[ -e /proc/$$/fd/" << kGameFd << " ] && echo inherited >> '" << log_ << ".part'\n"
                   << "mv '" << log_ << ".part' '" << log_ << "'\n";
        }
        chmod((dir_ + "/opener").c_str(), 0700);
        Platform_SetOpenerPath((dir_ + "/opener").c_str());
    }
    void TearDown() override
    {
        Platform_SetOpenerPath(nullptr);
        std::system(("rm -rf '" + dir_ + "'").c_str());
        ServiceBuiltins::TearDown();
    }
    // Waits for the recorder's log to appear, then takes it away.
    std::string TakeLog()
    {
        // The opener runs on its own after url_open has returned, so its log has to be waited for.
        // If it never appears, the text read is empty and the caller's comparison fails.
        WaitUntil([&] { return access(log_.c_str(), F_OK) == 0; }, kExpectWithinMs, 5);
        std::ifstream in(log_);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Removing the log lets the next wait end only on the log of the next call, not on this
        // one.
        unlink(log_.c_str());
        return text;
    }
    std::string dir_, log_;
};

TEST_F(UrlOpenTest, AddressesAndFilesReachTheOpenerOnce)
{
    InFileArea in;
    const int held = open("/dev/null", O_RDONLY);   // a file the game holds open
    // dup2 leaves close-on-exec off on the new descriptor, so a started program would inherit it
    // unless the launch code closes it. An "inherited" line would then follow the address and
    // break the exact comparisons below.
    ASSERT_EQ(dup2(held, kGameFd), kGameFd);
    close(held);
    EXPECT_EQ(Output("url_open", {S("https://example.org/a")}), "");
    EXPECT_EQ(TakeLog(), "https://example.org/a\n");
    EXPECT_EQ(Output("url_open_ext", {S("mailto:someone@example.org"), S("_blank")}), "");
    EXPECT_EQ(TakeLog(), "mailto:someone@example.org\n");
    WriteTestFile(in.area.savePrefix + "page.html", "<p>");
    EXPECT_EQ(Output("url_open", {S("page.html")}), "");
    EXPECT_EQ(TakeLog(), "file://" + in.area.savePrefix + "page.html\n");

    // The scheme is written in capitals to show that it is recognised regardless of case.
    EXPECT_NE(Output("url_open", {S("FILE:/x")}).find("file URI protocol not support."), std::string::npos);
    EXPECT_NE(Output("url_open", {S("missing.html")}).find("Protocol missing from URL. Should start with http, https, "
                                                             "mailto etc or reference a saved or included file."),
              std::string::npos);
    // Nothing else reached the opener, and no child is left behind: the runner has none to reap.
    EXPECT_EQ(access(log_.c_str(), F_OK), -1);
    // With WNOHANG, waitpid gives 0 for a child still running and a process id for one that has
    // ended; only -1 says there is no child at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    close(kGameFd);
}

TEST_F(UrlOpenTest, AMissingOpenerStillAnswersAtOnce)
{
    Platform_SetOpenerPath("/nonexistent/xdg-open");
    // The answer is the same 0 as for an opener that starts, so a script cannot tell the two
    // apart.
    EXPECT_EQ(Real("url_open", {S("https://example.org")}), 0);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace

namespace {

TEST(PlayerLaunchPaths, TheSaveAreaFirstTheBundleOnlyWhenTheFileIsOnlyThere)
{
    InFileArea in;
    WriteTestFile(in.area.exeDir + "/assets/bundled.unx", "b");
    WriteTestFile(in.area.exeDir + "/assets/both.unx", "b");
    WriteTestFile(in.area.savePrefix + "both.unx", "s");
    struct Case {
        const char* name;
        std::string expected;
    };
    // A file found only in the bundle gives a path relative to the game, "assets/bundled.unx"; the
    // other two give the full save-area path.
    const Case cases[] = {
        {"bundled.unx", "assets/bundled.unx"},
        {"both.unx", in.area.savePrefix + "both.unx"},
        {"nowhere.unx", in.area.savePrefix + "nowhere.unx"},   // the run reports it missing
    };
    for (const Case& c : cases) {
        std::string path;
        // True means the name is acceptable, not that the file exists: "nowhere.unx" passes too.
        // Only a name that climbs out of the area, as below, is refused.
        EXPECT_TRUE(PlayerLaunch_GamePath(c.name, &path)) << c.name;
        EXPECT_EQ(path, c.expected) << c.name;
    }
    std::string path;
    EXPECT_FALSE(PlayerLaunch_GamePath("../outside.unx", &path));
}

TEST(PlayerLaunchPaths, OnlyARunWithAReturnGameIsRestricted)
{
    const std::string saved = g_CommandLine.exitGame;
    const bool steam = g_CommandLine.steam;
    // Held false for both checks so that exitGame alone makes the answers differ. Both fields are
    // global and are put back at the end for the tests that follow.
    g_CommandLine.steam = false;
    g_CommandLine.exitGame = "/home/p/.config/launcher/launcher.unx";
    EXPECT_TRUE(Builtins_RestrictedRun());
    g_CommandLine.exitGame.clear();
    EXPECT_FALSE(Builtins_RestrictedRun());
    g_CommandLine.exitGame = saved;
    g_CommandLine.steam = steam;
}

}  // namespace
