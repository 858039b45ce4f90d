// What the start-up sequence and the entry point need of modules that come later: the
// loader's two passes over the game file, the header's window size, and the main loop's
// running flag, tick, game end and run-global reset. startup_seams.cpp holds minimal
// stand-ins; each goes when the module that really provides it lands.
#pragma once

#include <cstddef>
#include <cstdint>

// The first pass over the game file: header, built-in registration, variable linking.
void Code_Load(uint8_t* file, size_t size);
// The second pass: every chunk to its reader. False when a chunk could not be read.
bool LoadGameData();

// The header's window size; false while no header has been read.
bool Header_GetWindowSize(int& width, int& height);
// The header's info flags word (bit 0 full screen, bit 7 F11 toggles full screen); the
// window keeps a pointer to it.
uint32_t* Header_InfoFlags();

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
