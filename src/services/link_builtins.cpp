// Opening addresses and files with the system's opener, cloud saving (no cloud here: the
// answer is the id the next asynchronous request will get), advertising and rating.
#include "services/link_builtins.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/system/async_request.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "services/service_args.h"
#include "services/url_opener.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

constexpr int32_t kAdSlots = 5;

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char* cwd = getcwd(nullptr, 0);
    std::string out = cwd ? std::string(cwd) + "/" + path : path;
    free(cwd);
    return out;
}

// The path of a game file: the save area first, then the bundle; empty when in neither.
std::string MappedFile(const char* name)
{
    std::string path;
    if (LoadSave_SaveFileExists(name) && LoadSave_SavePath(path, name))
        return path;
    if (LoadSave_BundleFileExists(name) && LoadSave_BundlePath(path, name))
        return path;
    return {};
}

void OpenAddress(const char* text)
{
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon - text == 1) {
        const std::string path = MappedFile(text);
        if (path.empty() && !LoadSave_SaveFileExists(text) && !LoadSave_BundleFileExists(text)) {
            ReportScriptError("Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                              "saved or included file.",
                              false);
            return;
        }
        if (!path.empty()) {
            Platform_OpenURL(("file://" + AbsolutePath(path)).c_str());
            return;
        }
    }
    if (strncasecmp(text, "file:/", 6) == 0) {
        ReportScriptError("file URI protocol not support.", false);
        return;
    }
    Platform_OpenURL(text);
}

void UrlOpen(ScriptValue* result, int argc, ScriptValue* args, bool exactlyOne)
{
    SetReal(*result, 0);
    if (exactlyOne ? argc != 1 : argc < 1) {
        ReportScriptError("Illegal argument count", false);
        return;
    }
    if (!ArgIsString(args[0])) {
        ReportScriptError("Illegal argument type", false);
        return;
    }
    const char* text = GetArgString(args, 0);
    OpenAddress(text ? text : "");
}

SERVICE_BUILTIN(F_UrlOpen) { UrlOpen(result, argc, args, true); }
SERVICE_BUILTIN(F_UrlOpenExt) { UrlOpen(result, argc, args, false); }
SERVICE_BUILTIN(F_UrlGetDomain) { SetValueString(result, "localhost"); }

// The checks of the two cloud save built-ins; true when the request may go on.
bool CloudArgsOk(int argc, ScriptValue* args)
{
    if (argc != 2) {
        ReportScriptError("Illegal argument count", false);
        return false;
    }
    if (!ArgIsString(args[0]) && !ArgIsString(args[1])) {
        ReportScriptError("Illegal argument type", false);
        return false;
    }
    return true;
}

SERVICE_BUILTIN(F_CloudFileSave)
{
    SetReal(*result, 0);
    if (!CloudArgsOk(argc, args))
        return;
    const char* name = GetArgString(args, 0);
    if (name == nullptr)
        name = "";
    const std::string path = MappedFile(name);
    if (path.empty()) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    size_t size = 0;
    uint8_t* data = LoadSave_ReadWholeFile(path.c_str(), &size);
    if (data == nullptr) {
        // A file that is there but could not be held is no file that failed to open.
        if (errno == ENOMEM)
            Function_ReportRefusal();
        else
            DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    MemoryManager::Free(data);   // the platform has no cloud storage to hand it to
    SetReal(*result, g_HttpRequestCount);
}

SERVICE_BUILTIN(F_CloudStringSave)
{
    SetReal(*result, 0);
    if (CloudArgsOk(argc, args))
        SetReal(*result, g_HttpRequestCount);
}

SERVICE_BUILTIN(F_CloudSynchronise) { SetReal(*result, g_HttpRequestCount); }

// The integer in argument i, or 0 when the call has fewer arguments.
int32_t IntArg(int argc, ScriptValue* args, int i) { return argc > i ? GetArgInt32(args, i) : 0; }

// The slot in argument i (slot 0 when it is missing); false after the report when outside.
bool SlotOk(int argc, ScriptValue* args, int i)
{
    const int32_t slot = IntArg(argc, args, i);
    if (slot < 0 || slot >= kAdSlots) {
        ReportScriptError("Illegal advertising slot number", false);
        return false;
    }
    return true;
}

SERVICE_BUILTIN(F_Zero) { SetReal(*result, 0); }

// This platform shows no advertisements: its switch takes the position and the slot and does
// nothing with them.
void Platform_EnableAds(int32_t, int32_t, int32_t) {}

// The position (and the slot of ads_enable) are read, so that a wrong kind is reported.
SERVICE_BUILTIN(F_AdsEnable)
{
    SetReal(*result, 0);
    const int32_t x = IntArg(argc, args, 0), y = IntArg(argc, args, 1), slot = IntArg(argc, args, 2);
    Platform_EnableAds(x, y, slot);
}
SERVICE_BUILTIN(F_QuonEnableAds)
{
    SetReal(*result, 0);
    const int32_t x = IntArg(argc, args, 0), y = IntArg(argc, args, 1);
    Platform_EnableAds(x, y, 0);
}

SERVICE_BUILTIN(F_AdsSlot0)
{
    SetReal(*result, 0);
    SlotOk(argc, args, 0);
}
SERVICE_BUILTIN(F_AdsMove)
{
    SetReal(*result, 0);
    SlotOk(argc, args, 2);
}

}  // namespace

void Services_RegisterCloudAndLinks()
{
    Function_Add("cloud_file_save", F_CloudFileSave, 2, 0);
    Function_Add("cloud_string_save", F_CloudStringSave, 2, 0);
    Function_Add("cloud_synchronise", F_CloudSynchronise, 0, 0);
    Function_Add("Quon_OpenURL", F_UrlOpen, 1, 0);
    Function_Add("Quon_OpenURL_ext", F_UrlOpenExt, 2, 0);
    Function_Add("Quon_OpenURL_full", F_UrlOpenExt, 3, 0);
    Function_Add("url_open", F_UrlOpen, 1, 0);
    Function_Add("url_open_ext", F_UrlOpenExt, 2, 0);
    Function_Add("url_open_full", F_UrlOpenExt, 3, 0);
    Function_Add("url_get_domain", F_UrlGetDomain, 1, 0);
}

void Services_RegisterAdvertising()
{
    Function_Add("Quon_EnableAds", F_QuonEnableAds, 5, 0);
    Function_Add("Quon_DisableAds", F_AdsSlot0, 0, 0);
    Function_Add("Quon_LeaveRating", F_Zero, 4, 0);
    Function_Add("ads_enable", F_AdsEnable, 3, 0);
    Function_Add("ads_disable", F_AdsSlot0, 1, 0);
    Function_Add("ads_event", F_Zero, 1, 0);
    Function_Add("ads_event_preload", F_Zero, 1, 0);
    Function_Add("ads_get_display_width", F_AdsSlot0, 1, 0);
    Function_Add("ads_get_display_height", F_AdsSlot0, 1, 0);
    Function_Add("ads_move", F_AdsMove, 3, 0);
    Function_Add("ads_interstitial_available", F_Zero, 0, 0);
    Function_Add("ads_interstitial_display", F_Zero, 0, 0);
    Function_Add("ads_engagement_available", F_Zero, 1, 0);
    Function_Add("ads_engagement_launch", F_Zero, 1, 0);
    Function_Add("ads_engagement_active", F_Zero, 1, 0);
    Function_Add("ads_setup", F_Zero, 2, 0);
    Function_Add("ads_set_reward_callback", F_Zero, 1, 0);
    Function_Add("clickable_add", F_Zero, 6, 0);
    Function_Add("clickable_add_ext", F_Zero, 8, 0);
    Function_Add("clickable_change", F_Zero, 4, 0);
    Function_Add("clickable_change_ext", F_Zero, 5, 0);
    Function_Add("clickable_delete", F_Zero, 1, 0);
    Function_Add("clickable_exists", F_Zero, 1, 0);
    Function_Add("clickable_set_style", F_Zero, 2, 0);
    Function_Add("shop_leave_rating", F_Zero, 4, 0);
}
