// The achievement, leaderboard and social-game-network built-ins. The service is unavailable
// on this platform: the reporting built-ins check their arguments, the rest answer fixed values.
#include "services/achievements.h"

#include "core/system/console.h"
#include "services/service_args.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// Answers script calls by writing a number or a text into result, without touching the report
// queue. The one thing asked of the rest of the service is Achievement_Available, which also
// decides whether a posted score or achievement leaves a debug line. The two registration
// functions bind script names to these functions, and many names share one function because their
// answer is the same.
SERVICE_BUILTIN(F_Nothing) { SetReal(*result, 0); }
SERVICE_BUILTIN(F_Available) { SetReal(*result, Achievement_Available() ? 1 : 0); }
SERVICE_BUILTIN(F_EmptyText) { SetValueString(result, ""); }

// The checks of the three reporting built-ins; true when the report may go on.
bool ReportArgsOk(int argc, ScriptValue* args)
{
    // The count comes first because the next test reads args[0] and args[1], which a shorter call
    // would not have.
    if (argc != 2) {
        ReportScriptError("Illegal argument count", false);
        return false;
    }
    // The name has to be a string and the value a number; a call with ("best", "12") ends here
    // with the type error.
    if (!ArgIsString(args[0]) || !ArgIsNumber(args[1])) {
        ReportScriptError("Illegal argument type", false);
        return false;
    }
    return true;
}

// With the service available the name and value would go to the platform, which has no
// service here; the checks are what a game sees.
SERVICE_BUILTIN(F_PostScore)
{
    // The answer is written before the checks, so a rejected call also leaves 0 in result.
    SetReal(*result, 0);
    // ReportArgsOk stands first in the condition so that wrong arguments are reported even while
    // the service is unavailable. It also ensures that args[0] is a string when GetArgString reads
    // it.
    if (ReportArgsOk(argc, args) && Achievement_Available())
        DebugConsole->Output("Post High Score %s\n", GetArgString(args, 0));
}

SERVICE_BUILTIN(F_PostAchievement)
{
    SetReal(*result, 0);
    if (ReportArgsOk(argc, args) && Achievement_Available())
        DebugConsole->Output("Post Achievement %s\n", GetArgString(args, 0));
}

SERVICE_BUILTIN(F_Increment)
{
    SetReal(*result, 0);
    // Called for the script errors it raises; both outcomes answer 0, so the returned bool is not
    // needed.
    ReportArgsOk(argc, args);
}

SERVICE_BUILTIN(F_Event)
{
    SetReal(*result, 0);
    DebugConsole->Output("Calling F_Quon_AchievementEvent\n");
}

}  // namespace

void Services_RegisterAchievements()
{
    // F_Nothing ignores argc and args, so one function can stand behind names registered with 0 to
    // 5 arguments.
    Function_Add("Quon_LoginAchievements", F_Nothing, 0, 0);
    Function_Add("Quon_LogoutAchievements", F_Nothing, 0, 0);
    Function_Add("Quon_PostAchievement", F_PostAchievement, 2, 0);
    Function_Add("Quon_PostScore", F_PostScore, 2, 0);
    Function_Add("Quon_AchievementsAvailable", F_Available, 0, 0);
    Function_Add("achievement_available", F_Available, 0, 0);
    Function_Add("achievement_post_score", F_PostScore, 2, 0);
    Function_Add("achievement_post", F_PostAchievement, 2, 0);
    Function_Add("achievement_increment", F_Increment, 2, 0);
    Function_Add("achievement_event", F_Event, 1, 0);
    Function_Add("achievement_login", F_Nothing, 0, 0);
    Function_Add("achievement_logout", F_Nothing, 0, 0);
    Function_Add("achievement_reset", F_Nothing, 0, 0);
    Function_Add("achievement_show_achievements", F_Nothing, 0, 0);
    Function_Add("achievement_show", F_Nothing, 2, 0);
    Function_Add("achievement_show_leaderboards", F_Nothing, 0, 0);
    Function_Add("achievement_load_friends", F_Nothing, 0, 0);
    Function_Add("achievement_load_leaderboard", F_Nothing, 4, 0);
    Function_Add("achievement_get_pic", F_Nothing, 1, 0);
    Function_Add("achievement_get_info", F_Nothing, 1, 0);
    Function_Add("achievement_load_progress", F_Nothing, 0, 0);
    Function_Add("achievement_send_challenge", F_Nothing, 5, 0);
    Function_Add("achievement_get_challenges", F_Nothing, 0, 0);
    Function_Add("achievement_show_challenge_notifications", F_Nothing, 3, 0);
}

void Services_RegisterDashboard()
{
    struct Pair {
        const char* name;
        const char* alias;
        BuiltinFn fn;
        int32_t args;
    };
    static const Pair kPairs[] = {
        {"Quon_OF_StartDashboard", "openfeint_start", F_Nothing, 0},
        {"Quon_OF_AddAchievement", "achievement_map_achievement", F_Nothing, 2},
        {"Quon_OF_AddLeaderboard", "achievement_map_leaderboard", F_Nothing, 3},
        {"Quon_OF_SendChallenge", "openfeint_send_challenge", F_Nothing, 3},
        {"Quon_OF_SendInvite", "openfeint_send_invite", F_Nothing, 1},
        {"Quon_OF_SendSocial", "openfeint_send_social", F_Nothing, 3},
        {"Quon_OF_SetURL", "openfeint_set_url", F_Nothing, 1},
        {"Quon_OF_AcceptChallenge", "openfeint_accept_challenge", F_EmptyText, 0},
        {"Quon_OF_IsOnline", "achievement_login_status", F_Nothing, 0},
        {"Quon_OF_SendChallengeResult", "openfeint_send_result", F_Nothing, 2},
    };
    // Each row is entered twice, first under name and then under alias, so the two cannot drift
    // apart in function or argument count.
    for (const Pair& p : kPairs) {
        Function_Add(p.name, p.fn, p.args, 0);
        Function_Add(p.alias, p.fn, p.args, 0);
    }
}
