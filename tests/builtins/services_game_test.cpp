// Games that call the platform-service built-ins through bytecode, played by the real runner:
// the fixed answers and argument checks a game written for several platforms meets here, the
// os variables, url_open without an opener, every console, store and Windows 8 name with its
// registered argument count, and the purchase built-ins with their ev_iap event.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "builtins/layer_game_support.h"
#include "gamebuild/description.h"
#include "platform/x11_support.h"

namespace {

// Skipping in SetUp keeps the test bodies from running, so on a machine without a display these
// tests show as skipped, not failed.
class ServicesGame : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    }
};

// The pause bookkeeping lines follow the window's focus, which another program's window on the
// same display can take at any frame: only the test of pausing looks at them.
bool PauseLine(const std::string& line) { return line.rfind("Pause event has been ", 0) == 0; }

// The lines after the first line equal to `from`, error reports kept, pause bookkeeping left out.
std::vector<std::string> LinesFrom(const GameRun& run, const std::string& from)
{
    std::vector<std::string> out;
    // Once set, the flag stays set, and it is set before the line is tested, so the matching line
    // is itself part of the result. For "os_version" the list begins with that label and its
    // answer is at index 1.
    bool take = false;
    for (const std::string& line : run.lines) {
        take = take || line == from;
        if (take && !PauseLine(line))
            out.push_back(line);
    }
    return out;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each hit, not after the whole part, so overlapping
    // matches count as well: "aa" is found twice in "aaa". The messages counted here do not
    // overlap themselves.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// @ROWS@ marks where the bytecode for a test's rows goes. They run in the create event ahead of
// game_end, so one run answers the whole table and then ends by itself.
const char* const kProbeGame = R"(name services_probe
window 200 150
object obj_probe
  event create
@ROWS@
    call.i game_end 0
    popz.v
  end
end
room rm_probe
  size 200 150
  instance obj_probe 0 0
end
)";

TEST_F(ServicesGame, FixedAnswersAndChecksThroughBytecode)
{
    // A row is a label, a built-in and its arguments as source text, so "\"5\"" is a string where
    // "5" is a number. "=" shows a value instead of calling something, and a fourth field names
    // the variable that receives the answer. Rows with an empty label have no line the test can
    // look up.
    const std::vector<CallRow> rows = {
        {"available", "achievement_available", {}},
        {"", "achievement_post", {"\"ach\"", "5"}},
        {"post two strings", "achievement_post", {"\"ach\"", "\"5\""}},
        {"post one", "achievement_post", {"\"ach\""}},
        {"challenge", "openfeint_accept_challenge", {}},
        {"status", "facebook_status", {}},
        {"", "cloud_string_save", {"\"a\"", "\"b\""}, "global.c1"},
        {"", "cloud_string_save", {"\"a\"", "\"b\""}, "global.c2"},
        {"cloud 1", "=", {"global.c1"}},
        {"cloud 2", "=", {"global.c2"}},
        {"next request", "http_get", {"\"http://127.0.0.1:1/\""}},
        {"slot 5", "ads_disable", {"5"}},
        {"slot 4", "ads_disable", {"4"}},
        {"move -1", "ads_move", {"0", "0", "-1"}},
        {"tile", "winphone_tile_title", {"3"}},
        {"analytics odd", "analytics_event_ext", {"\"ev\"", "\"p\"", "1", "\"odd\""}},
        {"analytics bad", "analytics_event_ext", {"\"ev\"", "1", "\"p\""}},
        {"push", "push_local_notification", {"0", "0", "\"t\"", "\"m\""}},
        {"push first", "push_get_first_local_notification", {"0"}},
        {"os_type", "=", {"builtin.os_type"}},
        {"os_device", "=", {"builtin.os_device"}},
        {"os_browser", "=", {"builtin.os_browser"}},
        {"browser_width", "=", {"builtin.browser_width"}},
        {"browser_height", "=", {"builtin.browser_height"}},
        {"os_version", "=", {"builtin.os_version"}},
        {"open https", "url_open", {"\"https://example.org/\""}},
        {"open https again", "url_open", {"\"https://example.org/\""}},
        {"open file scheme", "url_open", {"\"FILE:/x\""}},
        {"open missing", "url_open", {"\"missing_page.html\""}},
        {"restarted", "qng_player_restarted", {}},
        {"launch args", "qng_player_launch_args", {}},
        {"after", "achievement_login_status", {}},
    };
    const GameRun run = PlayRows("services_probe", kProbeGame, rows);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = LinesFrom(run, "available");
    // Gives the line printed right after a label. The bound i + 1 keeps a label on the very last
    // line from reading past the end. "<missing>" differs from "", because an empty line is a
    // proper answer for rows such as "challenge".
    auto after = [&](const std::string& label) {
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == label)
                return lines[i + 1];
        return std::string("<missing>");
    };
    EXPECT_EQ(after("available"), "0");
    EXPECT_EQ(after("challenge"), "");
    EXPECT_EQ(after("status"), "IDLE");
    EXPECT_EQ(after("cloud 1"), after("cloud 2"));
    // http_get takes an id for real, so this equality shows that the saves had announced the id of
    // the next request without using it up.
    EXPECT_EQ(after("cloud 1"), after("next request"));
    EXPECT_EQ(after("slot 4"), "0");
    EXPECT_EQ(after("tile"), "incorrect arguments to winphone_tile_title( title )");
    EXPECT_EQ(after("analytics odd"), "0");
    EXPECT_EQ(after("push"), "Push notification functionality not supported on this platform");
    EXPECT_EQ(after("push first"), "-1");
    // 6 is the value of the constant os_linux.
    EXPECT_EQ(after("os_type"), "6");
    EXPECT_EQ(after("os_device"), "-1");
    EXPECT_EQ(after("os_browser"), "-1");
    // The browser size is that of the game's window, 200 by 150 in the description.
    EXPECT_EQ(after("browser_width"), "200");
    EXPECT_EQ(after("browser_height"), "150");
    EXPECT_EQ(after("open https"), "0");          // at once, nothing printed, no opener here
    EXPECT_EQ(after("open https again"), "0");
    EXPECT_EQ(after("restarted"), "0");
    EXPECT_EQ(after("launch args"), "");
    EXPECT_EQ(after("after"), "0");               // the game went on after every report
    const std::string out = run.output;
    // Exact counts over the whole output tie each report to its rows: one wrong type from "post
    // two strings", one wrong count from "post one", and two slot errors from "slot 5" and "move
    // -1". A report from a row that should be silent would raise a count.
    EXPECT_EQ(Count(out, "Illegal argument type"), 1u) << out;
    EXPECT_EQ(Count(out, "Illegal argument count"), 1u) << out;
    EXPECT_EQ(Count(out, "Illegal advertising slot number"), 2u) << out;
    EXPECT_EQ(Count(out, "malformed analytics parameter must be string, number pair"), 1u) << out;
    EXPECT_EQ(Count(out, "file URI protocol not support."), 1u) << out;
    EXPECT_EQ(Count(out, "Protocol missing from URL."), 1u) << out;

    // os_version reads lsb_release each time; without it on the PATH the answer is -1.
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    // The runner is started with this process's environment, so changing PATH here is enough to
    // hide lsb_release from the game. It is restored straight after the run.
    setenv("PATH", "/nonexistent", 1);
    const GameRun bare = PlayRows("services_probe", kProbeGame, {{"os_version", "=", {"builtin.os_version"}}});
    setenv("PATH", saved.c_str(), 1);
    const std::vector<std::string> bareLines = LinesFrom(bare, "os_version");
    ASSERT_GE(bareLines.size(), 2u) << bare.output;
    EXPECT_EQ(bareLines[1], "-1");
    // Only a machine where the command works can promise a real version. `after` still reads the
    // first run, made with the normal PATH.
    if (std::system("lsb_release -r >/dev/null 2>&1") == 0)
        EXPECT_NE(after("os_version"), "-1");
}

TEST_F(ServicesGame, TheAchievementCacheSurvivesARunByteForByte)
{
    // The run gets a home directory of its own. The save area inside it is named after the game,
    // hence services_probe in the path below.
    ScratchHome home;
    const std::string dir = home.path + "/.config/services_probe/";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    // Three records: a score, an achievement, and one with an empty name (9 bytes).
    const std::string cache = std::string("\x01\0\0\0lb\0\x05\0\0\0", 11) +
                              std::string("\x02\0\0\0first\0\0\0\x80\x3f", 14) +
                              std::string("\x03\0\0\0\0\x09\0\0\0", 9);
    {
        std::ofstream out(dir + "playerachievementcache.dat", std::ios::binary);
        // Each record is four kind bytes, the name, a zero byte and four value bytes: 4+2+1+4 =
        // 11, 4+5+1+4 = 14 and 4+0+1+4 = 9. The lengths are spelled out because the data contains
        // zero bytes, at which a plain literal would be cut off.
        out << cache;
    }
    // The row only gives the game something to do. What is tested is that loading the cache at the
    // start and saving it at the end leave the bytes alone.
    const GameRun run = PlayRows("services_probe", kProbeGame, {{"available", "achievement_available", {}}});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(FileText(dir + "playerachievementcache.dat"), cache);
}

// The golden list's names between two of them (both included).
std::vector<std::pair<std::string, int>> GoldenNames(const std::string& first, const std::string& last)
{
    // The path is built from the source directory, so the test finds the list from any working
    // directory.
    std::ifstream in(RUNNER_SOURCE_DIR "/tests/builtins/registered_builtins.txt");
    std::vector<std::pair<std::string, int>> names;
    bool take = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // A line is a name, a space and the argument count; atoi stops at the first character that
        // is not part of the number. The count can be negative.
        const size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        take = take || name == first;
        if (take)
            names.push_back({name, std::atoi(line.c_str() + space + 1)});
        // The order of these steps makes both ends inclusive: the last name is stored before the
        // loop stops. If `first` is not found the result is empty, and if `last` is not found it
        // runs to the end of the list; the callers' size checks catch both.
        if (name == last)
            break;
    }
    return names;
}

TEST_F(ServicesGame, EveryConsoleStoreAndWindows8NameAnswersItsStub)
{
    const auto console = GoldenNames("ps4_share_screenshot_enable", "switch_bnvib_get_sampling_rate");
    const auto win8 = GoldenNames("win8_livetile_tile_notification", "win8_livetile_notification_end");
    // Without these sizes an empty or shortened range would pass unnoticed, since the loops below
    // would simply check fewer names. Adding or removing a name inside either range means changing
    // the number here.
    ASSERT_EQ(console.size(), 281u);
    ASSERT_EQ(win8.size(), 33u);
    std::vector<CallRow> rows;
    // A negative count sets no fixed number of arguments, so such a name is called with two; the
    // others get exactly the registered number, each of them 1.
    for (const auto& list : {console, win8})
        for (const auto& [name, count] : list)
            rows.push_back({"@" + name, name, std::vector<std::string>(size_t(count < 0 ? 2 : count), "1")});
    rows.push_back({"@", "achievement_login_status", {}});   // ends the last name's lines
    const GameRun run = PlayRows("services_stubs", kProbeGame, rows);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::vector<std::string>> printed;
    std::string current;
    for (const std::string& line : run.lines) {
        // Lines are gathered under the last label seen. The closing label is a bare "@", which
        // makes `current` empty, so the final row's answer is dropped, as is anything printed
        // before the first label.
        if (line.rfind("@", 0) == 0)
            current = line.substr(1);
        else if (!current.empty())
            printed[current].push_back(line);
    }
    // Console and store names answer -1 and print nothing else; a notice would add a second line
    // and fail.
    for (const auto& [name, count] : console)
        EXPECT_EQ(printed[name], std::vector<std::string>{"-1"}) << name;
    // Windows 8 names print one notice and then answer 0. A name that never ran has an empty list
    // here, so it fails as well.
    for (const auto& [name, count] : win8)
        EXPECT_EQ(printed[name], (std::vector<std::string>{"Windows8 functionality not supported", "0"})) << name;
}

// global.steps drives the script. At 0, the begin step activates a list of two products and sets
// it to 1; the end step of the same frame then activates two more from JSON text and sets it to 2;
// the next end step calls the deprecated iap_event_queue. Arguments are pushed last first, so
// "coins", "id", global.m is ds_map_add(m, "id", "coins").
const char* const kPurchaseGame = R"(name purchases
window 200 150
object obj_shop
  event create
    push.s "status start"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i iap_status 0
    call.i show_debug_message 1
    popz.v
    push.i 0
    pop.v.i global.steps
  end
  event step begin
    push.v global.steps
    push.i 0
    conv.i.v
    set.v.v eq
    bf skip_begin
    call.i ds_list_create 0
    pop.v.v global.list
    call.i ds_map_create 0
    pop.v.v global.m
    push.s "coins"
    conv.s.v
    push.s "id"
    conv.s.v
    push.v global.m
    call.i ds_map_add 3
    popz.v
    push.v global.m
    push.v global.list
    call.i ds_list_add 2
    popz.v
    call.i ds_map_create 0
    pop.v.v global.m
    push.s "gems"
    conv.s.v
    push.s "id"
    conv.s.v
    push.v global.m
    call.i ds_map_add 3
    popz.v
    push.v global.m
    push.v global.list
    call.i ds_list_add 2
    popz.v
    push.v global.list
    call.i iap_activate 1
    popz.v
    push.s "status activated"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i iap_status 0
    call.i show_debug_message 1
    popz.v
    push.s "acquire unknown"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.s ""
    conv.s.v
    push.s "nothing"
    conv.s.v
    call.i iap_acquire 2
    call.i show_debug_message 1
    popz.v
    call.i ds_list_create 0
    pop.v.v global.ids
    push.v global.ids
    call.i iap_enumerate_products 1
    popz.v
    push.s "ids"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.v global.ids
    call.i ds_list_size 1
    call.i show_debug_message 1
    popz.v
    push.i 1
    pop.v.i global.steps
  skip_begin:
  end
  event other 66
    push.s "ev_iap"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.s "type"
    conv.s.v
    push.v builtin.iap_data
    call.i ds_map_find_value 2
    call.i show_debug_message 1
    popz.v
    push.s "status"
    conv.s.v
    push.v builtin.iap_data
    call.i ds_map_find_value 2
    call.i show_debug_message 1
    popz.v
  end
  event step end
    push.v global.steps
    push.i 1
    conv.i.v
    set.v.v eq
    bf second
    push.s "end step status"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i iap_status 0
    call.i show_debug_message 1
    popz.v
    push.s "coins"
    conv.s.v
    call.i iap_consume 1
    popz.v
    push.s "{\"a\": {\"title\": \"A\"}, \"b\": {\"title\": \"B\"}}"
    conv.s.v
    call.i iap_activate 1
    popz.v
    call.i ds_list_create 0
    pop.v.v global.ids
    push.v global.ids
    call.i iap_enumerate_products 1
    popz.v
    push.s "ids after text"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.v global.ids
    call.i ds_list_size 1
    call.i show_debug_message 1
    popz.v
    push.i 2
    pop.v.i global.steps
    b done
  second:
    push.s "second frame"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i iap_event_queue 0
    popz.v
  done:
  end
end
room rm_shop
  size 200 150
  instance obj_shop 0 0
end
)";

TEST_F(ServicesGame, PurchasesThroughTheStoreState)
{
    // No rows are passed, as the description has no @ROWS@ mark and prints its own labels.
    const GameRun run = PlayRows("purchases", kPurchaseGame, {});
    std::vector<std::string> lines;
    for (const std::string& line : LinesFrom(run, "status start"))
        if (line.rfind("Total memory", 0) != 0)
            lines.push_back(line);
    // iap_status goes from -2 before any activation to 0 just after it, then to -1 once the event
    // has been delivered. The second activation adds to the products already known: coins and gems
    // make 2, and with a and b the list holds 4.
    const std::vector<std::string> expected = {
        "status start", "-2",
        "status activated", "0",
        "acquire unknown", "BILLING(R): Error, product nothing does not exist", "-1",
        "ids", "2",
        "ev_iap", "0", "-1",             // the same frame's asynchronous phase: type 0, status -1
        "end step status", "-1",
        "BILLING: Request ignored; Store is not available",
        "ids after text", "4",
        "ev_iap", "0", "-1",             // the second activation's answer
        "second frame",
        "ERROR!!! :: IAP routine has been deprecated",
    };
    // Only the beginning of the output is compared, so later lines are allowed. This check must
    // come first, because the range below would otherwise reach past the end of a short output.
    ASSERT_GE(lines.size(), expected.size()) << run.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected) << run.output;
    // Counted over the whole run, so a third event after the compared part would be noticed: two
    // activations give two events.
    EXPECT_EQ(Count(run.output, "ev_iap"), 2u);
    EXPECT_EQ(Count(run.output, "second frame"), 1u);   // the game ended after that frame
}

// The restarted flag decides what the create event does. At 0 it starts second.unx; at 1 it ends
// the game, which keeps the launcher from starting the second game again when control comes back.
// Pushed last first, the call reads qng_player_run("second.unx", "", 0, 0).
const char* const kLauncherGame = R"(name launcher
window 200 150
object obj_launcher
  event create
    push.s "launcher restarted"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i qng_player_restarted 0
    call.i show_debug_message 1
    popz.v
    push.s "launcher args"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i qng_player_launch_args 0
    call.i show_debug_message 1
    popz.v
    call.i qng_player_restarted 0
    push.i 0
    conv.i.v
    set.v.v eq
    bf back
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    push.s ""
    conv.s.v
    push.s "second.unx"
    conv.s.v
    call.i qng_player_run 4
    popz.v
    b done
  back:
    call.i game_end 0
    popz.v
  done:
  end
end
room rm_launcher
  size 200 150
  instance obj_launcher 0 0
end
)";

// Prints the same two answers as the launcher and ends at once; that end is what sends the runner
// back to the launcher.
const char* const kSecondGame = R"(name second
window 200 150
object obj_second
  event create
    push.s "second restarted"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i qng_player_restarted 0
    call.i show_debug_message 1
    popz.v
    push.s "second args"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i qng_player_launch_args 0
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
  end
end
room rm_second
  size 200 150
  instance obj_second 0 0
end
)";

// Builds a game file from its text description. The stream closes when the function returns, so
// the file is complete before a runner opens it.
void WriteGame(const std::string& description, const std::string& name, const std::string& path)
{
    const std::vector<uint8_t> bytes = gb::make_game(description, name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(ServicesGame, ALauncherRunsAGameFromTheSaveAreaAndGetsControlBack)
{
    ScratchHome home;
    const std::string saveArea = home.path + "/.config/launcher/";
    ASSERT_EQ(std::system(("mkdir -p '" + saveArea + "'").c_str()), 0);
    // The second game lies in the launcher's save area, where the bare name "second.unx" is looked
    // up; the launcher itself is started from outside that area.
    WriteGame(kSecondGame, "second", saveArea + "second.unx");
    const std::string launcher = home.path + "/launcher.unx";
    WriteGame(kLauncherGame, "launcher", launcher);
    // The launch argument is written as an address, and the games see only its middle part, "abc".
    const GameRun run = PlayGameFile(launcher, {"-noerrors", "bwplayer://abc/"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines;
    bool take = false;
    for (const std::string& line : run.lines) {
        // Skipped before `take` is touched, so a pause line that falls between a label and its
        // answer does not separate the pair.
        if (PauseLine(line))
            continue;
        const bool label = line.find(" restarted") != std::string::npos || line.find(" args") != std::string::npos;
        if (label)
            lines.push_back(line);
        else if (take)
            lines.push_back(line);
        // Remembers whether this line was a label, so that exactly one line after each label is
        // kept and other output is ignored.
        take = label;
    }
    // The restarted flag is 0 only for the first start and 1 for both later ones, while the launch
    // argument reaches all three.
    const std::vector<std::string> expected = {
        "launcher restarted", "0", "launcher args", "abc",
        "second restarted", "1", "second args", "abc",
        "launcher restarted", "1", "launcher args", "abc",
    };
    EXPECT_EQ(lines, expected) << run.output;
    EXPECT_NE(run.output.find("Launching game from qng_player_run..\n"), std::string::npos);
}

// Each step prints "p" and the os_is_paused answer. From the first answer of 1, global.seen grows
// on every step and the game ends when it passes 4, so four more steps follow the paused one. If
// no pause ever comes, the game ends once global.steps passes 1800, so the run cannot hang.
const char* const kPauseGame = R"(name pause_probe
window 160 120
object obj_pause
  event create
    push.i 0
    pop.v.i global.seen
    push.i 0
    pop.v.i global.steps
  end
  event step
    call.i os_is_paused 0
    pop.v.v global.v
    push.s "p"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.v global.v
    call.i show_debug_message 1
    popz.v
    push.v global.seen
    push.i 0
    conv.i.v
    set.v.v gt
    bt counting
    push.v global.v
    push.i 1
    conv.i.v
    set.v.v eq
    bf next
  counting:
    push.v global.seen
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v global.seen
  next:
    push.v global.steps
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v global.steps
    push.v global.seen
    push.i 4
    conv.i.v
    set.v.v gt
    bt finish
    push.v global.steps
    push.i 1800
    conv.i.v
    set.v.v gt
    bf done
  finish:
    call.i game_end 0
    popz.v
  done:
  end
end
room rm_pause
  size 160 120
  instance obj_pause 0 0
end
)";

// XGetInputFocus insists on a place for the revert mode, which is not needed here.
Window Focused(Display* d)
{
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    return w;
}

TEST_F(ServicesGame, LosingTheFocusToAnotherClientPausesForOneFrame)
{
    const std::string path = testing::TempDir() + "pause_probe_" + std::to_string(getpid()) + ".unx";
    WriteGame(kPauseGame, "pause_probe", path);
    GameRun run;
    // PlayGameFile returns only when the game has ended, so it runs on a thread while this one
    // moves the focus. `run` belongs to that thread until the join and must not be read before it.
    std::thread player([&] { run = PlayGameFile(path, {"-noerrors"}); });
    Display* d = OpenProbe();
    ASSERT_NE(d, nullptr);
    const Window game = WaitForWindowNamed(d, "pause_probe");
    Window other = 0;
    // A window that never appeared is not reported here: leaving the function while the thread is
    // still joinable would end the whole test program. The check on `game` comes after the join.
    if (game != 0) {
        // The game holds the focus first, then a window of this second client takes it.
        WaitUntil([&] {
            // The request is repeated in every round until the server names the game's window as
            // focused, since a single one may come too early. XSync makes the server handle it
            // before the focus is read back.
            XSetInputFocus(d, game, RevertToPointerRoot, CurrentTime);
            XSync(d, False);
            return Focused(d) == game;
        }, kExpectWithinMs, 20);
        other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 40, 40, 0, 0, 0);
        XMapWindow(d, other);
        XSync(d, False);
        // X refuses the focus to a window that is not viewable, so the new window must be up
        // before it asks.
        WaitUntil([&] { return WindowViewable(d, other); }, kExpectWithinMs, 20);
        XSetInputFocus(d, other, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
    }
    player.join();
    // Destroyed only after the game has ended, so the focus does not move again while the game is
    // still counting steps.
    if (other)
        XDestroyWindow(d, other);
    XCloseDisplay(d);
    unlink(path.c_str());
    ASSERT_NE(game, 0u) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    // The per-frame answers and the two bookkeeping lines, in order.
    std::vector<std::string> seen;
    for (size_t i = 0; i < run.lines.size(); ++i) {
        const std::string& line = run.lines[i];
        // Reduces the output to one time line: the answer after each "p", and the pause notices at
        // the place where they were printed.
        if (line == "p" && i + 1 < run.lines.size())
            seen.push_back(run.lines[i + 1]);
        else if (line.rfind("Pause event has been", 0) == 0)
            seen.push_back(line);
    }
    const auto first = std::find(seen.begin(), seen.end(), "1");
    ASSERT_NE(first, seen.end()) << run.output;
    // Two entries must precede the first 1, or the steps backwards below would leave the list. The
    // order around the pause is "0", registered, "1", unregistered, "0".
    ASSERT_GE(first - seen.begin(), 2);
    EXPECT_EQ(*(first - 1), "Pause event has been registered for this frame");
    EXPECT_EQ(*(first - 2), "0");
    ASSERT_GE(seen.end() - first, 3);
    EXPECT_EQ(*(first + 1), "Pause event has been unregistered");
    EXPECT_EQ(*(first + 2), "0");
    // The focus stays away to the end of the run, yet just one step answers 1: the pause marks the
    // moment of losing the focus, not the whole time without it.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "1"), 1);
}

}  // namespace
