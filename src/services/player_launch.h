// The player-launch built-ins: qng_player_run, qng_player_restarted, qng_player_launch_args.
#pragma once

#include <string>

// The path a launch plays: the save-area path when the file is there or not in the bundle,
// else the bundle path; false when the name maps to no path.
bool PlayerLaunch_GamePath(const char* game, std::string* path);

void Services_RegisterPlayerLaunch();
