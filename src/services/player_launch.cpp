// The player-launch built-ins: a launcher game starts another game file in the same process
// and gets control back when that game ends; a game learns whether it was restarted and what
// launch link started it.
#include "services/player_launch.h"

#include <string>

#include "core/system/console.h"
#include "platform/files/bundle.h"
#include "platform/system/command_line.h"
#include "platform/files/save_area.h"
#include "services/service_args.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/run/startup.h"
#include "world/run/startup_game_file.h"

namespace {

SERVICE_BUILTIN(F_PlayerRun)
{
    SetReal(*result, 0);
    const char* game = argc > 0 ? GetArgString(args, 0) : nullptr;
    std::string path;
    if (game == nullptr || !PlayerLaunch_GamePath(game, &path)) {
        DebugConsole->Output("qng_player_run: cannot launch %s\n", game ? game : "");
        return;
    }
    g_GameSwitch.pending = path;
    g_GameSwitch.returnGame = g_GameFile.returnName;
    DebugConsole->Output("Launching game from qng_player_run..\n");
}

SERVICE_BUILTIN(F_PlayerRestarted) { SetReal(*result, g_GameSwitch.firstRun ? 0 : 1); }

SERVICE_BUILTIN(F_PlayerLaunchArgs) { SetValueString(result, g_CommandLine.launchArg.c_str()); }

}  // namespace

bool PlayerLaunch_GamePath(const char* game, std::string* path)
{
    const bool inSaveArea = LoadSave_SaveFileExists(game);
    if (inSaveArea || !LoadSave_BundleFileExists(game))
        return LoadSave_SavePath(*path, game) && !path->empty();
    return LoadSave_BundlePath(*path, game) && !path->empty();
}

void Services_RegisterPlayerLaunch()
{
    Function_Add("qng_player_run", F_PlayerRun, 4, 0);
    Function_Add("qng_player_restarted", F_PlayerRestarted, 0, 0);
    Function_Add("qng_player_launch_args", F_PlayerLaunchArgs, 0, 0);
}
