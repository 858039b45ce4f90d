// The runner executable: everything lives in the subsystem libraries. The top links the
// layers built above the game world into its start-up, then the entry point takes over.
#include "builtins/registration.h"
#include "net/debug_server.h"
#include "sim/sim_install.h"
#include "sound/sound_install.h"
#include "world/startup.h"

int RunnerMain(int argc, char** argv);

int main(int argc, char** argv)
{
    g_StartupHooks.installBuiltins = Builtins_Install;
    g_StartupHooks.installSim = Sim_Install;
    g_StartupHooks.installAudio = Sound_Install;
    g_StartupHooks.closeFiles = Function_File_Shutdown;
    g_StartupHooks.shutdownSim = Sim_Shutdown;
    g_StartupHooks.startDebugServices = DebugServices_Start;
    g_StartupHooks.endDebugServices = DebugServices_End;
    return RunnerMain(argc, argv);
}
