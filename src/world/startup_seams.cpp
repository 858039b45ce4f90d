// Minimal stand-ins for the loader's passes, the header and the main loop: until those
// modules exist a run loads nothing from the game file and never enters the main loop.
#include "world/startup_seams.h"

#include "core/console.h"

bool g_RunRunning = false;

namespace {
uint32_t g_infoFlags = 0;
}

void Code_Load(uint8_t*, size_t) {}

bool LoadGameData()
{
    LoaderConsole->Output("LoadGameData()\n");
    return true;
}

bool Header_GetWindowSize(int&, int&) { return false; }

uint32_t* Header_InfoFlags() { return &g_infoFlags; }

void Run_Start() {}

void Run_Tick() {}

void Run_GameEnd() { g_RunRunning = false; }

void Run_ResetGlobals() { g_RunRunning = false; }
