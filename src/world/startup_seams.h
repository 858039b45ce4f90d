// What the start-up sequence and the entry point call of the main loop: the running flag, the
// start of the run, the tick, the game end and the reset of the run globals.
#pragma once

#include "world/game_flow.h"
#include "world/header.h"
#include "world/loader.h"
#include "world/main_loop.h"

// Puts the run globals back to their start values before the next run.
inline void Run_ResetGlobals() { RunGlobals_Reset(); }
