// The main loop's running flag, which the window system's side clears too (the game window's
// close message, a modal dialog's stop).
#pragma once

// The main loop runs while this is set: the game start sets it; the game end, the window's
// close message and fatal paths clear it.
extern bool g_RunRunning;
