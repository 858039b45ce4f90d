// Loading the Steam client library: the library itself, its entry points looked up into one
// table, and the interfaces its client hands out.
#pragma once

#include "services/steam_api.h"

// The entry points in use (all null while no library is loaded).
extern SteamApiTable g_SteamApi;

// Loads "libsteam_api.so" from the executable's directory, else by bare name through the
// loader's search path; logs every missing entry point. False (with the kept reason) when
// the library or an entry point the start needs is missing.
bool LoadSteamLib(const char** reason);
// Empties the table and closes the library.
void UnloadSteamLib();
// Fills the interfaces the client gives, in order; the first null stops the sequence.
void Steam_GetInterfaces(SteamInterfaces* out);
// Whether a table of the caller's stands in for the library (see SteamLib_UseTable).
void SteamLib_SetPreset(const SteamApiTable* table);
