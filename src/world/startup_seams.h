// What the start-up sequence and the entry point need of modules that come later: the
// main loop's running flag, tick, game end and run-global reset. startup_seams.cpp holds
// minimal stand-ins; each goes when the module that really provides it lands. The loader's
// two passes (Code_Load, LoadGameData) and the header's window size come from the loader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/header.h"
#include "world/loader.h"

// The main loop runs while this is set: the game start sets it, the game end, the window's
// close message and fatal paths clear it.
extern bool g_RunRunning;

// Starts the run: the game's first room. Sets g_RunRunning.
void Run_Start();
// One main-loop tick: wait for the frame, step the game, draw.
void Run_Tick();
// Ends the game: room end, extension finalisers, audio stop.
void Run_GameEnd();
// Puts the run globals back to their start values before the next run.
void Run_ResetGlobals();
