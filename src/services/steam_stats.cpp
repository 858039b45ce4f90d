// Steam statistics and achievements: the values arrive once after the start; until then every
// read or change is refused. Changes are stored by at most one StoreStats a frame.
#include "core/system/console.h"
#include "script/value.h"
#include "services/steam_builtins.h"
#include "services/steam_internal.h"
#include "vm/calls/arg_getters.h"

namespace {

// Lets scripts read and change Steam statistics and achievements, guarded by two flags.
// Steam_UserStats_Init registers the callbacks and asks for the current values; OnStatsReceived
// then sets g_statsReceived, which opens the built-ins. A change that Steam takes sets
// g_storePending, and Steam_UserStats_StorePending later sends all the changes together, so many
// changes cost one store. Shutdown removes the callbacks and clears both flags.
bool g_statsReceived = false;
bool g_storePending = false;

// Created at init and deleted at shutdown, so the registrations live no longer than the Steam
// session.
struct UserStatCallbacks {
    SteamCallback stored;
    SteamCallback achievementStored;
    SteamCallback received;
};
UserStatCallbacks* g_statCallbacks = nullptr;

bool ForThisGame(uint64_t gameId)
{
    // The whole 64-bit id has to match: with app 480, an id of 480 passes and 4294967776 (2^32 +
    // 480) does not.
    return gameId == uint64_t(Steam_AppId());
}

void OnStatsReceived(void*, const void* record)
{
    const auto* r = static_cast<const SteamStatsReceived*>(record);
    if (!ForThisGame(r->gameId))
        return;
    // A failure leaves the flag as it was, so before the first success the built-ins go on
    // answering 0.
    if (r->result == 1) {
        DebugConsole->Output("Received stats and achievements from Steam\n");
        g_statsReceived = true;
    } else {
        DebugConsole->Output("RequestStats - failed: %d\n", r->result);
    }
}

void OnStatsStored(void*, const void* record)
{
    const auto* r = static_cast<const SteamStatsStored*>(record);
    if (!ForThisGame(r->gameId))
        return;
    if (r->result == 1)
        DebugConsole->Output("StoreStats - success\n");
    else if (r->result == 8)
        DebugConsole->Output("StoreStats - some failed to validate\n");
    else
        DebugConsole->Output("Error storing stats\n");
}

void OnAchievementStored(void*, const void* record)
{
    if (!ForThisGame(static_cast<const SteamAchievementStored*>(record)->gameId))
        return;
    DebugConsole->Output("achievement store SUCCESS\n");
}

void* Stats()
{
    return g_SteamInterfaces.userStats;
}

// The state column of a built-in: -1 while Steam is off, 0 while the values have not come.
bool Ready(ScriptValue* result)
{
    // Steam being off is tested first, so a script can tell -1 from the 0 of values still on their
    // way. The answer is already written when this gives false, and callers just return.
    if (!Steam_IsInitialised()) {
        SetReal(*result, -1);
        return false;
    }
    if (!g_statsReceived) {
        SetReal(*result, 0);
        return false;
    }
    return true;
}

// A change's answer: 1 and a store at the next update when Steam took it.
void Changed(ScriptValue* result, bool ok)
{
    // A refused change leaves the flag alone, since an earlier change may still be waiting for its
    // store.
    if (ok)
        g_storePending = true;
    SetReal(*result, ok ? 1 : 0);
}

const char* Name(ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    return name ? name : "";
}

}  // namespace

void Steam_UserStats_Init()
{
    g_statCallbacks = new UserStatCallbacks;
    g_statCallbacks->stored.Register(kSteamStatsStored, sizeof(SteamStatsStored), OnStatsStored, nullptr);
    g_statCallbacks->achievementStored.Register(kSteamAchievementStored, sizeof(SteamAchievementStored),
                                                OnAchievementStored, nullptr);
    g_statCallbacks->received.Register(kSteamStatsReceived, sizeof(SteamStatsReceived), OnStatsReceived,
                                       nullptr);
    Steam_Leaderboards_Init();
    g_statsReceived = false;
    g_storePending = false;
    // Asked for last, when the callback that takes the answer is registered and the flags are
    // reset.
    if (STEAM_HAS(userStats, ISteamUserStats_RequestCurrentStats))
        g_SteamApi.ISteamUserStats_RequestCurrentStats(Stats());
}

void Steam_UserStats_StorePending()
{
    if (!g_storePending || !g_statsReceived)
        return;
    DebugConsole->Output("StoreStats called\n");
    // The flag is cleared only when Steam accepts the store; otherwise the next call tries again.
    if (STEAM_HAS(userStats, ISteamUserStats_StoreStats) && g_SteamApi.ISteamUserStats_StoreStats(Stats()))
        g_storePending = false;
}

void Steam_UserStats_Shutdown()
{
    if (g_statCallbacks) {
        // Each callback is unregistered before the delete frees the object it lives in.
        g_statCallbacks->stored.Unregister();
        g_statCallbacks->achievementStored.Unregister();
        g_statCallbacks->received.Unregister();
        delete g_statCallbacks;
        g_statCallbacks = nullptr;
    }
    Steam_Leaderboards_Shutdown();
    g_statsReceived = false;
    g_storePending = false;
}

STEAM_BUILTIN(F_SteamStatsReady)
{
    if (Ready(result))
        SetReal(*result, 1);
}

STEAM_BUILTIN(F_SteamSetAchievement)
{
    if (!Ready(result))
        return;
    Changed(result, STEAM_HAS(userStats, ISteamUserStats_SetAchievement) &&
                        g_SteamApi.ISteamUserStats_SetAchievement(Stats(), Name(args)));
}

STEAM_BUILTIN(F_SteamGetAchievement)
{
    if (!Ready(result))
        return;
    uint8_t unlocked = 0;
    const bool ok = STEAM_HAS(userStats, ISteamUserStats_GetAchievement) &&
                    g_SteamApi.ISteamUserStats_GetAchievement(Stats(), Name(args), &unlocked);
    // A locked achievement and a failed read both give 0.
    SetReal(*result, ok && unlocked ? 1 : 0);
}

STEAM_BUILTIN(F_SteamClearAchievement)
{
    if (!Ready(result))
        return;
    Changed(result, STEAM_HAS(userStats, ISteamUserStats_ClearAchievement) &&
                        g_SteamApi.ISteamUserStats_ClearAchievement(Stats(), Name(args)));
}

STEAM_BUILTIN(F_SteamSetStatInt)
{
    if (!Ready(result))
        return;
    const char* name = Name(args);
    const int32_t value = GetArgInt32(args, 1);
    Changed(result, STEAM_HAS(userStats, ISteamUserStats_SetStatInt32) &&
                        g_SteamApi.ISteamUserStats_SetStatInt32(Stats(), name, value));
}

STEAM_BUILTIN(F_SteamSetStatFloat)
{
    if (!Ready(result))
        return;
    const char* name = Name(args);
    // Script numbers are doubles but the statistic is a 32-bit float, so precision can be lost:
    // 16777217 becomes 16777216.
    const float value = float(GetArgReal(args, 1));
    Changed(result, STEAM_HAS(userStats, ISteamUserStats_SetStatFloat) &&
                        g_SteamApi.ISteamUserStats_SetStatFloat(Stats(), name, value));
}

STEAM_BUILTIN(F_SteamSetStatAvgRate)
{
    if (!Ready(result))
        return;
    const char* name = Name(args);
    const float count = float(GetArgReal(args, 1));
    // Only the count is narrowed to float; the session length goes to Steam as a double.
    const double length = GetArgReal(args, 2);
    Changed(result, STEAM_HAS(userStats, ISteamUserStats_UpdateAvgRateStat) &&
                        g_SteamApi.ISteamUserStats_UpdateAvgRateStat(Stats(), name, count, length));
}

STEAM_BUILTIN(F_SteamGetStatInt)
{
    if (!Ready(result))
        return;
    int32_t value = 0;
    const bool ok = STEAM_HAS(userStats, ISteamUserStats_GetStatInt32) &&
                    g_SteamApi.ISteamUserStats_GetStatInt32(Stats(), Name(args), &value);
    SetReal(*result, ok ? value : 0);
}

// Float and average-rate statistics read alike.
STEAM_BUILTIN(F_SteamGetStatFloat)
{
    if (!Ready(result))
        return;
    float value = 0;
    const bool ok = STEAM_HAS(userStats, ISteamUserStats_GetStatFloat) &&
                    g_SteamApi.ISteamUserStats_GetStatFloat(Stats(), Name(args), &value);
    // Widening shows the float's own rounding: a stored 0.1 reads back as about 0.10000000149.
    SetReal(*result, ok ? double(value) : 0);
}

STEAM_BUILTIN(F_SteamGetStatAvgRate)
{
    // The float built-in uses only the result and the arguments, so the null instances and the
    // count are not read.
    F_SteamGetStatFloat(result, nullptr, nullptr, 1, args);
}

namespace {

void ResetAll(ScriptValue* result, bool achievements)
{
    // Tests the two conditions directly instead of calling Ready, because the answer is 0 in every
    // case, even with Steam off.
    if (Steam_IsInitialised() && g_statsReceived) {
        if (STEAM_HAS(userStats, ISteamUserStats_ResetAllStats))
            g_SteamApi.ISteamUserStats_ResetAllStats(Stats(), achievements);
        g_storePending = true;
    }
    SetReal(*result, 0);
}

}  // namespace

STEAM_BUILTIN(F_SteamResetAllStats) { ResetAll(result, false); }
STEAM_BUILTIN(F_SteamResetAllStatsAchievements) { ResetAll(result, true); }
