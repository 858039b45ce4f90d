// The platform-service constants and variables.
#include "services/os_info.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <sys/wait.h>

#include "platform/system/os_type.h"
#include "platform/window/x11_window.h"
#include "script/value.h"
#include "vm/variables/builtin_variables.h"
#include "vm/values/constants.h"

namespace {

// Turns tables of names into numbered script constants and answers the platform variables through
// small getters. A family is a run of names with a start value, so a name's place in its array
// decides its number. InitOSConstants adds the operating systems through their own routine,
// because their numbering has a repeat and a skip, then walks the family table. The getters work
// on demand: window sizes come from the current globals, and the version comes from running a
// command and parsing its last line.
struct Family {
    const char* const* names;
    int count;
    double first;
    enum { All, V1Only, V2Only } only;
};

// Order is the numbering: a name inserted in the middle shifts each one after it, and scripts
// compare against these numbers.
const char* const kOs[] = {"os_unknown", "os_win32", "os_windows", "os_macosx", "os_psp", "os_ios",
                           "os_android", "os_symbian", "os_linux", "os_winphone", "os_tizen",
                           "os_win8native", "os_wiiu", "os_3ds", "os_psvita", "os_bb10", "os_ps4",
                           "os_xboxone", "os_ps3", "os_xbox360", "os_uwp", "os_amazon"};
const char* const kLlvm[] = {"os_llvm_win32", "os_llvm_macosx", "os_llvm_psp", "os_llvm_ios",
                             "os_llvm_android", "os_llvm_symbian", "os_llvm_linux", "os_llvm_winphone"};
const char* const kIos[] = {"device_ios_unknown", "device_ios_iphone", "device_ios_iphone_retina",
                            "device_ios_ipad", "device_ios_ipad_retina", "device_ios_iphone5"};
const char* const kEmulator[] = {"device_emulator"};
const char* const kTablet[] = {"device_tablet"};
const char* const kBrowser[] = {"browser_not_a_browser", "browser_unknown", "browser_ie", "browser_firefox",
                                "browser_chrome", "browser_safari", "browser_safari_mobile", "browser_opera",
                                "browser_android_default", "browser_windows_store", "browser_tizen",
                                "browser_ie_mobile"};
const char* const kChallenge[] = {"of_challenge_win", "of_challenge_lose", "of_challenge_tie"};
const char* const kLeaderboard[] = {"leaderboard_type_number", "leaderboard_type_time_mins_secs"};
// These ten run from 1002 to 1011. The stat event is 1015, so it needs a family of its own rather
// than an eleventh place here.
const char* const kAchievementEvents[] = {
    "achievement_our_info", "achievement_friends_info", "achievement_leaderboard_info",
    "achievement_achievement_info", "achievement_pic_loaded", "achievement_challenge_completed",
    "achievement_challenge_completed_by_remote", "achievement_challenge_received",
    "achievement_challenge_list_received", "achievement_challenge_launched"};
const char* const kStatEvent[] = {"achievement_stat_event"};
const char* const kFilters[] = {"achievement_filter_all_players", "achievement_filter_friends_only",
                                "achievement_filter_favorites_only", "achievement_filter_friends_alt"};
const char* const kAchievementTypes[] = {"achievement_type_achievement_challenge", "achievement_type_achievement_score"};
const char* const kAssets[] = {"asset_unknown", "asset_object", "asset_sprite", "asset_sound", "asset_room",
                               "asset_background", "asset_path", "asset_script", "asset_font", "asset_timeline"};
const char* const kDsTypes[] = {"ds_type_map", "ds_type_list", "ds_type_stack", "ds_type_queue", "ds_type_grid",
                                "ds_type_priority"};
const char* const kFbLogin[] = {"fb_login_default", "fb_login_fallback_to_webview", "fb_login_no_fallback_to_webview",
                                "fb_login_forcing_webview", "fb_login_use_system_account", "fb_login_forcing_safari"};
const char* const kKbvType[] = {"kbv_type_default", "kbv_type_ascii", "kbv_type_url", "kbv_type_email",
                                "kbv_type_numbers", "kbv_type_phone", "kbv_type_phone_name"};
const char* const kKbvReturn[] = {"kbv_returnkey_default", "kbv_returnkey_go", "kbv_returnkey_google",
                                  "kbv_returnkey_join", "kbv_returnkey_next", "kbv_returnkey_route",
                                  "kbv_returnkey_search", "kbv_returnkey_send", "kbv_returnkey_yahoo",
                                  "kbv_returnkey_done", "kbv_returnkey_continue", "kbv_returnkey_emergency"};
const char* const kKbvCaps[] = {"kbv_autocapitalize_none", "kbv_autocapitalize_words",
                                "kbv_autocapitalize_sentences", "kbv_autocapitalize_characters"};

// The count comes from sizeof, so the first argument must be an array itself; a pointer would give
// a wrong count.
#define FAMILY(names, first, only) {names, int(sizeof(names) / sizeof(names[0])), first, Family::only}

// The second figure is the value of the first name. With -1 the "unknown" style entry falls below
// zero and the real ones start at 0 or just after: asset_unknown is -1, asset_object 0,
// asset_timeline 8.
const Family kFamilies[] = {
    FAMILY(kLlvm, 65536, All),
    FAMILY(kIos, -1, All),
    FAMILY(kEmulator, 256, All),
    FAMILY(kTablet, 2, All),
    FAMILY(kBrowser, -1, All),
    FAMILY(kChallenge, 0, All),
    FAMILY(kLeaderboard, 0, All),
    FAMILY(kAchievementEvents, 1002, All),
    FAMILY(kStatEvent, 1015, All),
    FAMILY(kFilters, 0, All),
    FAMILY(kAchievementTypes, 0, All),
    FAMILY(kAssets, -1, All),
    FAMILY(kDsTypes, 1, All),
    FAMILY(kFbLogin, 0, All),
    FAMILY(kKbvType, 0, V2Only),
    FAMILY(kKbvReturn, 0, V2Only),
    FAMILY(kKbvCaps, 0, V2Only),
};

// os_unknown -1, os_win32 and os_windows 0, then one more per name.
void AddOsFamily(bool version2Game)
{
    // A double, since constants are added as reals. Traced: os_unknown -1, os_win32 0, os_windows
    // 0 again, os_macosx 1, os_psp 2, os_ios 3, os_android 4, os_linux 6.
    double value = -1;
    for (const char* name : kOs) {
        // Stepping back to 0 here makes os_win32 and os_windows equal, so scripts using either
        // name match the same system.
        if (std::strcmp(name, "os_windows") == 0)
            value = 0;
        // For a version-2 game the name os_psp is left out, but its number is still used up below.
        if (std::strcmp(name, "os_psp") != 0 || !version2Game)
            Constant_AddReal(name, value);
        // Outside the condition on purpose: were it skipped together with os_psp, os_ios would
        // become 2 instead of 3 and each later system would move down too.
        value += 1;
    }
}

// Shared tail of the getters: stores the number as a real and returns true, so each getter is a
// single expression.
bool Real(ScriptValue* out, double value)
{
    SetReal(*out, value);
    return true;
}

bool GetOsType(CInstance*, int32_t, ScriptValue* out) { return Real(out, OS_GetType()); }
// The same number as device_ios_unknown, the first of the iOS device family.
bool GetOsDevice(CInstance*, int32_t, ScriptValue* out) { return Real(out, -1); }
// Each call starts a process and waits for it to end, so reading this in a tight loop is costly.
bool GetOsVersion(CInstance*, int32_t, ScriptValue* out) { return Real(out, Platform_GetOSVersion()); }
// Equals browser_not_a_browser, which its family places at -1.
bool GetOsBrowser(CInstance*, int32_t, ScriptValue* out) { return Real(out, -1); }
// With no browser around the game, the client area of the window stands in for it.
bool GetBrowserWidth(CInstance*, int32_t, ScriptValue* out) { return Real(out, g_ClientWidth); }
bool GetBrowserHeight(CInstance*, int32_t, ScriptValue* out) { return Real(out, g_ClientHeight); }

// The number after the label: characters above '9' are skipped, the rest read in the C locale.
double ReadVersion(const char* text)
{
    // The colon sorts just after '9', so "Release:" is skipped whole and the scan stops at the
    // tab, which strtod passes over as white space: "Release:\t22.04" gives 22.04. The unsigned
    // cast makes bytes above 127 count as high rather than negative, so they are skipped as well.
    while (*text != '\0' && static_cast<unsigned char>(*text) > '9')
        ++text;
    // Made once and kept for the life of the process. It fixes the decimal point: under a process
    // locale with a decimal comma, "22.04" would stop at the point and read as 22.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // If the locale could not be made, the process locale is used instead. Text without a leading
    // number gives 0 either way.
    return c ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

}  // namespace

void InitOSConstants(bool version2Game)
{
    AddOsFamily(version2Game);
    for (const Family& f : kFamilies) {
        if (f.only == Family::V2Only && !version2Game)
            continue;
        // Values count up from the start: os_llvm_win32 is 65536 and os_llvm_winphone, seven
        // places on, is 65543.
        for (int i = 0; i < f.count; ++i)
            Constant_AddReal(f.names[i], f.first + i);
    }
}

void InitOSVariables()
{
    // The null in each entry is the absent setter. What is registered is the function and not a
    // value, so nothing is measured or run at this point.
    Variable_AddBuiltIn("os_type", GetOsType, nullptr);
    Variable_AddBuiltIn("os_device", GetOsDevice, nullptr);
    Variable_AddBuiltIn("os_version", GetOsVersion, nullptr);
    Variable_AddBuiltIn("os_browser", GetOsBrowser, nullptr);
    Variable_AddBuiltIn("browser_width", GetBrowserWidth, nullptr);
    Variable_AddBuiltIn("browser_height", GetBrowserHeight, nullptr);
}

double Platform_GetOSVersion()
{
    // Error output is discarded, so a shell complaint about a missing command does not reach the
    // game's console.
    FILE* pipe = popen("lsb_release -r 2>/dev/null", "r");
    if (pipe == nullptr)
        return -1;
    // Starts empty so that a command printing nothing leaves valid text for ReadVersion. It has
    // the same size as the line buffer, which the whole-array copy below relies on.
    char buffer[256] = "";
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        std::memcpy(buffer, line, sizeof line);   // the last line stays
    // Comes after the output has been read to its end, and waits for the child to finish.
    const int status = pclose(pipe);
    // popen succeeds even when the command does not exist, because the shell itself starts; the
    // shell then exits with 127, which is the only sign of it. Other exit codes are let through
    // and whatever was printed is parsed.
    if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127))
        return -1;
    return ReadVersion(buffer);
}
