// The Steam connection as the rest of the runner sees it: the registrar of the steam_*
// built-ins (which starts the connection first), the per-frame update, the shut-down, and a
// way for tests and fuzz targets to stand a table of their own in for the client library.
#pragma once

struct SteamApiTable;

// Starts the connection when the game header carries an application id, then registers the
// 82 steam_* built-ins (registered whether or not Steam is on).
void InitSteamFunctions();

void Steam_Init();
// Once a frame: the library's callbacks, then the pending statistics store.
void Steam_Update();
// Closes the connection: every handler, the library's shut-down, the library itself.
void Steam_Shutdown();
bool Steam_IsInitialised();

// Uses the given entry points instead of loading the library, until the next call (null goes
// back to loading it) and clears a failed start, so that a new start is tried.
void SteamLib_UseTable(const SteamApiTable* table);

// Fills the hooks of the frame step and the shut-down sequence.
void Steam_Install();
