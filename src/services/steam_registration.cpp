// The registrar of the steam_* built-ins: the connection starts first, then every name is
// entered, whether or not Steam came up.
#include "services/steam.h"
#include "services/steam_builtins.h"
#include "vm/calls/builtin_table.h"

void InitSteamFunctions()
{
    Steam_Init();
#define STEAM_REGISTER(name, fn, argc) Function_Add(name, fn, argc, 0);
    STEAM_BUILTIN_LIST(STEAM_REGISTER)
#undef STEAM_REGISTER
}
