// The Steam connection: its start while the game header is read (the id file, the library,
// the interfaces and the five handler groups), the per-frame update, the shut-down, and the
// friends handler that follows the overlay.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/system/console.h"
#include "data/ds_native.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"
#include "services/steam.h"
#include "services/steam_internal.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop_hooks.h"
#include "world/run/startup.h"

namespace {

// Set at the very end of a successful start and cleared in shut-down. While Steam_Init is still
// running, Steam_IsInitialised therefore reports false.
bool g_bSteamInitialised = false;
bool g_steamRequested = false;
// Latched by FailStart. Steam_Shutdown leaves it alone, and SteamLib_UseTable is what clears it,
// so a failed start is not retried with the same library table.
bool g_startFailed = false;
const char* g_failReason = nullptr;
bool g_libraryLoaded = false;

constexpr size_t kPathMax = 1023;

// The friends handler: the overlay notification and whether the overlay is up.
struct SteamFriendsHandler {
    // Registered with the enclosing struct as its owner, so the struct has to stay at one address
    // until Unregister has run.
    SteamCallback overlay;
    bool overlayActive = false;
};
SteamFriendsHandler* g_friends = nullptr;

// The owner pointer is the SteamFriendsHandler given at registration. Each notification overwrites
// the flag, so it holds the last state reported.
void OnOverlayActivated(void* owner, const void* record)
{
    auto* h = static_cast<SteamFriendsHandler*>(owner);
    if (static_cast<const SteamOverlayActivated*>(record)->active != 0) {
        h->overlayActive = true;
        DebugConsole->Output("Steam overlay now active\n");
    } else {
        h->overlayActive = false;
        DebugConsole->Output("Steam overlay now inactive\n");
    }
}

void WarningHook(int32_t, const char* text)
{
    // The text goes in as an argument rather than as the format, so a percent sign in a Steam
    // warning prints as it is.
    DebugConsole->Output("%s", text ? text : "");
}

// The id file beside the executable; a negative id only names its magnitude.
void WriteAppIdFile(int32_t appId)
{
    std::string path = File_GetDirectory(GetExecutablePath()) + "/steam_appid.txt";
    if (path.size() > kPathMax)
        path.resize(kPathMax);
    DebugConsole->Output("steamfile:%s\n", path.c_str());
    // Set before the file is opened, so a file that can't be written is logged but does not stop
    // the start.
    g_steamRequested = true;
    if (appId < 0) {
        // Widening to 64 bits before taking the magnitude keeps the lowest 32-bit value in range:
        // -2147483648 logs as 2147483648. A file already on disk is left untouched on this path.
        DebugConsole->Output("Steam being initialised with appId %lld\n", std::llabs(int64_t(appId)));
        return;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        DebugConsole->Output("Failed to open %s\n", path.c_str());
        return;
    }
    std::fprintf(f, "%d", appId);
    std::fclose(f);
}

// Shared end of the two failing paths in Steam_Init. It logs g_failReason, so that has to be set
// beforehand, and it unloads the library only if g_libraryLoaded says the load succeeded.
void FailStart()
{
    g_startFailed = true;
    if (g_failReason)
        DebugConsole->Output("SteamInit failed: %s\n", g_failReason);
    else
        DebugConsole->Output("SteamInit failed with no msg\n");
    if (g_libraryLoaded) {
        UnloadSteamLib();
        g_libraryLoaded = false;
    }
}

}  // namespace

bool Steam_IsInitialised()
{
    return g_bSteamInitialised;
}

// Installs a preset call table and forgets any earlier failure, so the next Steam_Init runs from
// the beginning instead of stopping at the g_startFailed test.
void SteamLib_UseTable(const SteamApiTable* table)
{
    SteamLib_SetPreset(table);
    g_startFailed = false;
    g_steamRequested = false;
    g_failReason = nullptr;
}

void Steam_Init()
{
    // A failed start takes this exit too, with the same message.
    if (g_bSteamInitialised || g_startFailed) {
        DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = int32_t(g_GameHeader.steamAppId);
    // An id of 0 leaves g_steamRequested false, and the start ends quietly just below. Any other
    // id, negative ones included, requests Steam.
    if (appId != 0)
        WriteAppIdFile(appId);
    if (!g_steamRequested)
        return;

    DebugConsole->Output("Steam_Init\n");
    g_libraryLoaded = LoadSteamLib(&g_failReason);
    if (!g_libraryLoaded) {
        DebugConsole->Output("Failed LoadSteamLib() call: %s\n", g_failReason ? g_failReason : "");
        UnloadSteamLib();
        FailStart();
        return;
    }
    DebugConsole->Output("Steam - SteamAPI_InitSafe\n");
    // The library is loaded by now but g_bSteamInitialised is not set, so Steam_Shutdown would
    // return early. FailStart has to do the unloading here.
    if (!g_SteamApi.SteamAPI_InitSafe()) {
        DebugConsole->Output("SteamAPI_InitSafe() failed\n");
        g_failReason = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        DebugConsole->Output("Steam_Init\n");
        FailStart();
        return;
    }
    // Has to come before the handler groups start, because STEAM_HAS reads g_SteamInterfaces and
    // is false for every interface still null.
    Steam_GetInterfaces(&g_SteamInterfaces);

    DebugConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    void* client = g_SteamApi.SteamClient();
    if (client && g_SteamApi.ISteamClient_SetWarningMessageHook)
        g_SteamApi.ISteamClient_SetWarningMessageHook(client, WarningHook);

    DebugConsole->Output("Steam - Steam_UserStats_Init()\n");
    Steam_UserStats_Init();
    DebugConsole->Output("Steam - Steam_RemoteStorage_Init()\n");
    Steam_RemoteStorage_Init();
    DebugConsole->Output("Steam - Steam_Screenshots_Init()\n");
    Steam_Screenshots_Init();
    DebugConsole->Output("Steam - Steam_Friends_Init()\n");
    Steam_Friends_Init();
    DebugConsole->Output("Steam - Steam_UGC_Init()\n");
    Steam_UGC_Init();

    g_bSteamInitialised = true;
    DebugConsole->Output("g_bSteamInitialised being set to true");
    DebugConsole->Output("Steam_Init\n");
    DebugConsole->Output("LoadSteamLib and _steamInit both ok\n");
}

void Steam_Update()
{
    if (!g_bSteamInitialised)
        return;
    // Steam delivers waiting notifications and call results inside this call, so the handlers run
    // on the thread that runs the update. Statistics are stored afterwards, which lets changes
    // made by those handlers go out in the same frame.
    g_SteamApi.SteamAPI_RunCallbacks();
    Steam_UserStats_StorePending();
}

// Takes things down in reverse dependency: groups first, then waiting results, then the Steam API,
// then the library. Unregistering goes through g_SteamApi, so it must be finished before the
// library is unloaded.
void Steam_Shutdown()
{
    if (!g_bSteamInitialised)
        return;
    DebugConsole->Output("Steam_Shutdown\n");
    Steam_UserStats_Shutdown();
    Steam_RemoteStorage_Shutdown();
    Steam_Screenshots_Shutdown();
    Steam_Friends_Shutdown();
    Steam_UGC_Shutdown();
    // Result handlers still waiting are unregistered before the library goes.
    SteamPending_FreeAll();
    g_SteamApi.SteamAPI_Shutdown();
    g_bSteamInitialised = false;
    g_steamRequested = false;
    // Nulls the interface pointers so that STEAM_HAS fails from here on and the helpers return
    // their empty values.
    g_SteamInterfaces = SteamInterfaces{};
    UnloadSteamLib();
    g_libraryLoaded = false;
}

void Steam_Friends_Init()
{
    g_friends = new SteamFriendsHandler;
    g_friends->overlay.Register(kSteamOverlayActivated, sizeof(SteamOverlayActivated), OnOverlayActivated,
                                g_friends);
}

void Steam_Friends_Shutdown()
{
    if (!g_friends)
        return;
    // Steam holds a pointer into this object while it is registered, so it is unregistered before
    // being deleted.
    g_friends->overlay.Unregister();
    delete g_friends;
    g_friends = nullptr;
}

bool Steam_OverlayActive()
{
    return g_friends && g_friends->overlayActive;
}

// Returns a request id on both paths. When Steam already has the user's details, the name is
// posted at once in an event carrying that same id; without the friends interface the event
// carries an empty name.
int32_t Steam_RequestUserPersonaName(uint64_t id)
{
    void* friends = g_SteamInterfaces.friends;
    if (STEAM_HAS(friends, ISteamFriends_RequestUserInformation) &&
        g_SteamApi.ISteamFriends_RequestUserInformation(friends, id, true))
        return Steam_TakeRequestId();   // still being fetched: no event follows
    const std::string name = STEAM_HAS(friends, ISteamFriends_GetFriendPersonaName)
                                 ? Steam_Text(g_SteamApi.ISteamFriends_GetFriendPersonaName(friends, id), 128)
                                 : std::string();
    const int32_t requestId = Steam_TakeRequestId();
    // Each entry is a key, a number and a text, where a null text means the number is used. The
    // leading count must match the number of such triples.
    const int32_t map = DsMap_CreateWithPairsOrEnd(3, "id", double(requestId), nullptr, "event_type", 0.0,
                                                   "user_persona_name", "persona_name", 0.0, name.c_str());
    // Added as a 64-bit integer because a double holds whole numbers exactly only up to 2^53, and
    // Steam ids are larger.
    DsMap_AddInt64OrEnd(map, "steamid", int64_t(id));
    Steam_PostEvent(map);
    return requestId;
}

void Steam_Install()
{
    g_GameLoopHooks.steamUpdate = Steam_Update;
    g_StartupHooks.shutdownSteam = Steam_Shutdown;
}
