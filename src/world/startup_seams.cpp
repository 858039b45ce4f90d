// Minimal stand-ins for the main loop: until it exists a run never enters it.
#include "world/startup_seams.h"

bool g_RunRunning = false;

void Run_Start() {}

void Run_Tick() {}

void Run_GameEnd() { g_RunRunning = false; }

void Run_ResetGlobals() { g_RunRunning = false; }
