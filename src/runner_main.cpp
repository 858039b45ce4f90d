// The runner executable: everything lives in the subsystem libraries. The top links the
// layers built above the game world into its start-up, then the entry point takes over.
#include "builtins/registration.h"
#include "net/debug_server.h"
#include "sim/sim_install.h"
#include "sound/sound_install.h"
#include "world/run/startup.h"

#include <malloc.h>

int RunnerMain(int argc, char** argv);

// Fixed heap thresholds: the OpenGL driver frees and allocates again megabytes of scene data
// every frame. With the allocator's adaptive defaults those blocks can land at the top of the
// heap and go back to the system at each free (or come from a fresh mapping each time), and
// then every frame faults the same pages in again: hundreds of faults a frame that halve the
// frame rate of a full room. Keeping up to 64 MiB of freed top and serving blocks under 32 MiB
// from the heap keeps those pages mapped.
static void KeepFreedPages()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

int main(int argc, char** argv)
{
    KeepFreedPages();
    g_StartupHooks.installBuiltins = Builtins_Install;
    g_StartupHooks.installSim = Sim_Install;
    g_StartupHooks.installAudio = Sound_Install;
    g_StartupHooks.closeFiles = Function_File_Shutdown;
    g_StartupHooks.shutdownSim = Sim_Shutdown;
    g_StartupHooks.startDebugServices = DebugServices_Start;
    g_StartupHooks.endDebugServices = DebugServices_End;
    return RunnerMain(argc, argv);
}
