// What a game learns about the system it runs on: the clock, the platform and configuration,
// the OpenGL driver and machine id, language and region, and the answers this platform fixes
// (permissions, focus, network, power saving and orientation).
#include <cstring>
#include <string>

#include "core/memory/memory.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "core/system/clock.h"
#include "platform/system/locale_name.h"
#include "platform/system/machine_id.h"
#include "render/backend/gl_api.h"
#include "script/value.h"
#include "services/device_builtins.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/gamefile/header.h"

namespace {

#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)

constexpr double kOsLinux = 6;
constexpr double kNoDevice = -1;
constexpr size_t kInfoTextMax = 2047;

BUILTIN(F_GetTimer) { SetReal(*result, double(Timing_GetTime())); }
BUILTIN(F_GetPlatform) { SetReal(*result, kOsLinux); }
BUILTIN(F_GetDevice) { SetReal(*result, kNoDevice); }
BUILTIN(F_Zero) { SetReal(*result, 0); }
BUILTIN(F_One) { SetReal(*result, 1); }
BUILTIN(F_GetConfig)
{
    const char* name = g_GameHeader.configName;
    SetValueString(result, name != nullptr ? name : "");
}

// A driver text cut to the longest entry the map keeps; empty without a context.
std::string DriverText(GLenum name)
{
    const GLubyte* text = g_GL.GetString != nullptr ? g_GL.GetString(name) : nullptr;
    std::string out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    if (out.size() > kInfoTextMax)
        out.resize(kInfoTextMax);
    return out;
}

BUILTIN(F_OsGetInfo)
{
    DsMutexHold hold;
    const int32_t map = DsMap_Create();
    DsMap_AddString(map, "gl_vendor_string", DriverText(GL_VENDOR).c_str());
    DsMap_AddString(map, "gl_renderer_string", DriverText(GL_RENDERER).c_str());
    DsMap_AddString(map, "gl_version_string", DriverText(GL_VERSION).c_str());
    // The identifier's copy is never refused silently: the run ends first.
    char* id = Platform_GetUDID();
    std::string text = id;
    MEMORY_FREE(id);
    if (text != "NOT YET SUPPORTED") {
        if (text.size() > kInfoTextMax)
            text.resize(kInfoTextMax);
        DsMap_AddString(map, "udid", text.c_str());
    }
    SetReal(*result, map);
}

// The flag goes to the platform, which does nothing with it here.
void F_PowerSaveEnable(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc >= 1)
        GetArgBool(args, 0);
    SetReal(*result, 0);
}
void F_LockOrientation(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc >= 1)
        GetArgInt32(args, 0);
    SetReal(*result, 0);
}

BUILTIN(F_OsGetLanguage) { SetValueString(result, Platform_GetLanguage()); }
BUILTIN(F_OsGetRegion) { SetValueString(result, "us"); }

}  // namespace

void Services_RegisterTimerAndConfig()
{
    Function_Add("Quon_GetTimer", F_GetTimer, 0, 0);
    Function_Add("get_timer", F_GetTimer, 0, 0);
    Function_Add("Quon_GetPlatform", F_GetPlatform, 0, 0);
    Function_Add("Quon_GetDevice", F_GetDevice, 0, 0);
    Function_Add("Quon_GetCPUDetails", F_Zero, 0, 0);
    Function_Add("Quon_GetConfig", F_GetConfig, 0, 0);
    Function_Add("os_get_config", F_GetConfig, 0, 0);
}

void Services_RegisterSystemInfo()
{
    Function_Add("os_get_info", F_OsGetInfo, 0, 0);
    Function_Add("os_get_language", F_OsGetLanguage, 0, 0);
    Function_Add("os_get_region", F_OsGetRegion, 0, 0);
    Function_Add("os_request_permission", F_Zero, 1, 0);
    Function_Add("os_check_permission", F_Zero, 1, 0);
    Function_Add("code_is_compiled", F_Zero, 0, 0);
    Services_RegisterDisplayGui();
}

void Services_RegisterWindowFocus() { Function_Add("window_has_focus", F_One, 0, 0); }

void Services_RegisterNetworkAndPower()
{
    Function_Add("os_is_network_connected", F_One, 0, 0);
    Function_Add("os_powersave_enable", F_PowerSaveEnable, 1, 0);
    Function_Add("os_lock_orientation", F_LockOrientation, 1, 0);
}
