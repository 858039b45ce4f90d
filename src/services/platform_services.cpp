// InitQuonFunctions: the layer's start-up steps and its families in their fixed order; the
// per-frame tick with the pause event; the shut-down step; the install of the layer's hooks.
#include "services/platform_services.h"

#include "core/system/console.h"
#include "objects/js_runtime.h"
#include "platform/window/event_pump.h"
#include "services/achievements.h"
#include "services/device_builtins.h"
#include "services/iap_store.h"
#include "services/link_builtins.h"
#include "services/os_info.h"
#include "services/player_launch.h"
#include "services/script_callbacks.h"
#include "services/virtual_key_builtins.h"
#include "services/service_args.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/calls/builtin_table.h"
#include "vm/values/constants.h"
#include "world/events/async_dispatch.h"
#include "world/variables/builtin_globals.h"
#include "world/run/main_loop_hooks.h"
#include "world/run/startup.h"

namespace {

using Step = void (*)();

bool s_paused = false;

SERVICE_BUILTIN(F_OSPauseEvent) { SetReal(*result, s_paused ? 1 : 0); }

// The pause event of this layer, then the window focus.
void RegisterPauseAndFocus()
{
    Function_Add("Quon_OSPauseEvent", F_OSPauseEvent, 0, 0);
    Function_Add("os_is_paused", F_OSPauseEvent, 0, 0);
    Services_RegisterWindowFocus();
}

// The platform's timer, device and configuration names, ending with the session key.
void RegisterTimerAndSession()
{
    Services_RegisterTimerAndConfig();
    Services_RegisterSessionKey();
}

// The families, in registration order.
const Step kFamilies[] = {
    Services_RegisterVirtualKeys,          // virtual keys
    Services_RegisterAchievements,         // achievements
    Services_RegisterCloudAndLinks,        // cloud saving and links
    Services_RegisterAdvertising,          // advertising, banners and rating
    RegisterTimerAndSession,               // timer, platform, device, configuration and session names
    Services_RegisterSystemInfo,           // system information and the display's GUI size
    Services_RegisterDashboard,            // the social-network dashboard
    Services_RegisterDevicePointers,       // device pointers, tilt and keypad
    Services_RegisterSocial,               // the social network
    RegisterPauseAndFocus,                 // the pause event and the window focus
    Services_RegisterDigests,              // digests and base64
    Services_RegisterNetworkAndPower,      // network, power saving and orientation
    Services_RegisterAnalyticsAndTiles,    // analytics and phone tiles
    Services_RegisterReleaseAndSurface,    // release mode and application surface
    Services_RegisterPlayerLaunch,         // player launch
    Services_RegisterExtensionPlaceholders,   // the extension placeholders
    Services_RegisterConsoleNames,         // the console and store names
};

void StartQueues()
{
    Achievement_ResetQueue();
}

void RegisterFamilies()
{
    for (Step family : kFamilies)
        if (family)
            family();
}

// The platform has no achievement service.
void InitPlatformServices() { Achievement_SetAvailable(false); }

const Step kSteps[] = {
    StartQueues,               // the service mutexes and the achievement queue
    Achievement_LoadCache,     // the achievement cache
    Function_IAP_Init,         // in-app purchases
    InitPlatformServices,      // the platform's services
    RegisterFamilies,          // the built-in families
    JS_RegisterFunctions,      // the script runtime's own built-ins
};

void PauseBookkeeping()
{
    if (g_EventPump.pauseEvent) {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        s_paused = true;
        g_EventPump.pauseEvent = false;
    } else if (s_paused) {
        DebugConsole->Output("Pause event has been unregistered\n");
        s_paused = false;
    }
}

}  // namespace

void InitQuonFunctions()
{
    for (Step step : kSteps)
        step();
}

void PlatformServices_Tick()
{
    Achievement_ProcessQueue();
    PauseBookkeeping();
}

void PlatformServices_Shutdown()
{
    Achievement_SaveCache();
    IAP_EndRun();
}

bool PlatformServices_Paused() { return s_paused; }

void PlatformServices_Install()
{
    g_InitOSConstants = InitOSConstants;
    g_RegisterPlatformVariables = InitOSVariables;
    g_BuiltinVarLink.iapData = IAP_DataMap;
    g_GameLoopHooks.platformServicesTick = PlatformServices_Tick;
    g_AsyncProducers.iapProcessEvents = IAP_ProcessEvents;
    g_AsyncProducers.scriptCallbacksProcessQueue = ScriptCallbackQueue_Run;
    g_StartupHooks.shutdownPlatformServices = PlatformServices_Shutdown;
}
