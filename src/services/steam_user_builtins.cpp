// The steam_* built-ins of the connection, the overlay, the user, the application and its
// languages.
#include <string>

#include "script/value.h"
#include "services/steam_builtins.h"
#include "services/steam_internal.h"
#include "vm/calls/arg_getters.h"

namespace {

// Answers script questions about the Steam session and opens overlay pages. Apart from the plain
// initialised test, the built-ins check that Steam is running before they touch an interface, and
// those that call Steam directly also check that the entry point exists. Results are written at
// once, without an event from this code. The value for an unavailable Steam differs between calls
// (-1, 0 or an empty text), so scripts depend on each one as it stands.
constexpr size_t kPersonaMax = 128;
constexpr size_t kLanguagesMax = 4096;

// The position is the number a script passes: 0 opens Friends and 5 opens Achievements. A new
// entry also needs the bound in F_SteamActivateOverlay raised.
const char* const kOverlayDialogs[] = {"Friends",  "Community",         "Players",
                                       "Settings", "OfficialGameGroup", "Achievements"};

}  // namespace

STEAM_BUILTIN(F_SteamInitialised) { SetReal(*result, Steam_IsInitialised() ? 1 : 0); }

STEAM_BUILTIN(F_SteamActivateOverlay)
{
    const uint32_t kind = uint32_t(GetArgInt32(args, 0));   // read in both states
    if (!Steam_IsInitialised())
        return SetReal(*result, -1);
    // Because kind is unsigned, one comparison rejects both ends: -1 becomes 4294967295 and fails
    // like 6 does. The answer 0 means a bad number or no entry point, while -1 above means Steam
    // is not running.
    if (kind >= 6 || !STEAM_HAS(friends, ISteamFriends_ActivateGameOverlay))
        return SetReal(*result, 0);
    g_SteamApi.ISteamFriends_ActivateGameOverlay(g_SteamInterfaces.friends, kOverlayDialogs[kind]);
    SetReal(*result, 1);
}

STEAM_BUILTIN(F_SteamIsOverlayEnabled)
{
    if (!Steam_IsInitialised())
        return SetReal(*result, -1);
    // A missing entry point reads as a disabled overlay, 0.
    SetReal(*result, STEAM_HAS(utils, ISteamUtils_IsOverlayEnabled) &&
                             g_SteamApi.ISteamUtils_IsOverlayEnabled(g_SteamInterfaces.utils)
                         ? 1
                         : 0);
}

STEAM_BUILTIN(F_SteamIsOverlayActivated)
{
    if (!Steam_IsInitialised())
        return SetReal(*result, -1);
    SetReal(*result, Steam_OverlayActive() ? 1 : 0);
}

STEAM_BUILTIN(F_SteamActivateOverlayBrowser)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(friends, ISteamFriends_ActivateGameOverlayToWebPage))
        return SetReal(*result, 0);
    const char* url = GetArgString(args, 0);
    // A null address is passed as an empty text.
    g_SteamApi.ISteamFriends_ActivateGameOverlayToWebPage(g_SteamInterfaces.friends, url ? url : "");
    SetReal(*result, 1);
}

STEAM_BUILTIN(F_SteamActivateOverlayUser)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(friends, ISteamFriends_ActivateGameOverlayToUser))
        return SetReal(*result, 0);
    const char* dialog = GetArgString(args, 0);
    const int64_t id = GetArgInt64(args, 1);
    // The id is read as a 64-bit integer because a Steam id does not fit in 32 bits; the cast to
    // unsigned keeps its bits.
    g_SteamApi.ISteamFriends_ActivateGameOverlayToUser(g_SteamInterfaces.friends, dialog ? dialog : "",
                                                       uint64_t(id));
    SetReal(*result, 1);
}

STEAM_BUILTIN(F_SteamActivateOverlayStore)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(friends, ISteamFriends_ActivateGameOverlayToStore))
        return SetReal(*result, 0);
    const uint32_t app = uint32_t(GetArgInt32(args, 0));
    g_SteamApi.ISteamFriends_ActivateGameOverlayToStore(g_SteamInterfaces.friends, app, 0);
    SetReal(*result, 1);
}

STEAM_BUILTIN(F_SteamGetPersonaName)
{
    if (!Steam_IsInitialised())
        return Steam_SetText(result, "");
    // Tells two failures apart: an empty name when Steam is not running, "Unknown" when it runs
    // but the name cannot be asked for.
    if (!STEAM_HAS(friends, ISteamFriends_GetPersonaName))
        return Steam_SetText(result, "Unknown");
    Steam_SetText(result, Steam_Text(g_SteamApi.ISteamFriends_GetPersonaName(g_SteamInterfaces.friends),
                                     kPersonaMax));
}

STEAM_BUILTIN(F_SteamGetUserPersonaName)
{
    if (!Steam_IsInitialised() || g_SteamInterfaces.friends == nullptr)
        return SetReal(*result, 0);
    const int64_t id = GetArgInt64(args, 0);
    // The script receives whatever number the request function returns, not the name itself.
    SetReal(*result, Steam_RequestUserPersonaName(uint64_t(id)));
}

STEAM_BUILTIN(F_SteamIsUserLoggedOn)
{
    if (!Steam_IsInitialised())
        return SetReal(*result, -1);
    SetReal(*result, Steam_LoggedOn() ? 1 : 0);
}

STEAM_BUILTIN(F_SteamGetUserSteamId)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(user, ISteamUser_GetSteamID))
        return Steam_SetInt64(result, -1);
    // Stored as a 64-bit integer, since a double would round an id of this size.
    Steam_SetInt64(result, int64_t(Steam_UserId()));
}

STEAM_BUILTIN(F_SteamGetUserAccountId)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(user, ISteamUser_GetSteamID))
        return SetReal(*result, -1);
    // Keeps the low 32 bits, the account number. A double holds any 32-bit value exactly, so a
    // plain number is enough here.
    SetReal(*result, double(uint32_t(Steam_UserId())));
}

STEAM_BUILTIN(F_SteamGetAppId)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(utils, ISteamUtils_GetAppID))
        return SetReal(*result, -1);
    SetReal(*result, double(Steam_AppId()));
}

STEAM_BUILTIN(F_SteamCurrentGameLanguage)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(apps, ISteamApps_GetCurrentGameLanguage))
        return Steam_SetText(result, "");
    Steam_SetText(result, Steam_Text(g_SteamApi.ISteamApps_GetCurrentGameLanguage(g_SteamInterfaces.apps),
                                     kLanguagesMax));
}

STEAM_BUILTIN(F_SteamAvailableLanguages)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(apps, ISteamApps_GetAvailableGameLanguages))
        return Steam_SetText(result, "");
    // Shares the 4096 limit with the current language, which needs far less of it.
    Steam_SetText(result, Steam_Text(g_SteamApi.ISteamApps_GetAvailableGameLanguages(g_SteamInterfaces.apps),
                                     kLanguagesMax));
}
