// The entry point: the banner, the command line, the move to the executable's directory,
// and the loop of runs. Each run parses its command line, starts the subsystems, runs the
// start-up sequence, the splash and the main loop, and shuts down; a game switch starts
// another run in the same process.
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/system/startup_defaults.h"
#include "platform/files/bundle.h"
#include "platform/dialogs/dialogs.h"
#include "platform/window/event_pump.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "platform/window/x11_window.h"
#include "platform/system/command_line.h"
#include "world/run/game_flow.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/run/splash.h"
#include "world/run/startup.h"
#include "world/run/startup_game_file.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace {

void RememberLaunchDirectory()
{
    char* cwd = getcwd(nullptr, 0);
    g_LaunchDirectory = cwd ? cwd : "";
    std::free(cwd);
}

// One tick of the main loop; a frame the back end did not mark for presenting is never shown,
// exposed or not.
void RunFrame()
{
    Run_Tick();
    if (!g_GameLoopHooks.framePresented || g_GameLoopHooks.framePresented()) X11_SwapBuffers();
}

void LinkDialogsToTheMainLoop()
{
    DialogModalLink link;
    link.isRunning = [] { return g_RunRunning; };
    link.stopRunning = [] { g_RunRunning = false; };
    link.splashActive = Splash_Active;
    link.onGameExpose = EventPump_ReadPointer;
    Dialog_SetModalLink(link);
    EventPump_SetExposeFrame(RunFrame);
}

// Memory refused to C++ code (the standard containers, new) is thrown as std::bad_alloc.
// Where nothing nearer handles it, the run ends here: the fatal report "Out of memory" and
// exit status 1. So it does for a block the runner cannot go on without (the memory manager's
// hook) and for a refusal that one of the runner's threads handed to the main loop. The report
// names the event that ran but no call stack: a throw left the interpreter's frames behind.
// The reserve is freed first, so that the report has room to be made.
[[noreturn]] void EndOutOfMemory()
{
    // A refusal while the report itself is made (nothing left even after the reserve) ends
    // with the bare message rather than a report of the report.
    static bool s_ending = false;
    if (s_ending) {
        std::fputs("Out of memory\n", stdout);
        std::fflush(stdout);
        std::_Exit(1);
    }
    s_ending = true;
    MemoryManager::ReleaseReserve();
    g_CurrentContext = nullptr;
    try {
        ReportScriptError("Out of memory", true);
    } catch (const std::bad_alloc&) {
        std::fputs("Out of memory\n", stdout);
    }
    std::fflush(stdout);
    std::exit(1);
}

// One run: start-up, main loop, shutdown. False when the subsystems could not start.
bool RunOnce()
{
    MemoryManager::Init();
    DebugConsole->Output("MemoryManager allocated: %d\n", static_cast<int>(MemoryManager::GetTotalMemory()));
    CommandLine_Parse(g_CommandLineText.text.c_str(), g_CommandLineText.trailingDefaultGame);
    if (!Subsystems_Init()) return false;
    // A thread of the runner whose memory was refused ended itself and left the refusal to the
    // main thread, which ends the run at the next of these checks (and in each pass of a modal
    // dialog's wait, the splash's included): none is left for the next run.
    Runner_StartUp();
    MemoryManager::ActOnThreadRefusal();
    if (!g_RunStartFailed) Splash_Show();
    while (g_RunRunning) {
        MemoryManager::ActOnThreadRefusal();
        EventPump_Drain();
        Dialog_UpdateIfVisible();
        RunFrame();
    }
    Run_GameEnd();
    MemoryManager::ActOnThreadRefusal();
    Runner_Shutdown();
    MemoryManager::ActOnThreadRefusal();
    DestroyGameWindow();
    return true;
}

int RunAll(int argc, char** argv)
{
    StartupDefaults_Init();
    DebugConsole->Output("\n***************************************\n*     Quon Games Linux Runner V1.3    *\n"
                         "***************************************\t \n");
    g_CommandLineText = CommandLine_FromArguments(argc, argv);
    DebugConsole->Output("CommandLine: %s\n", g_CommandLineText.text.c_str());
    RememberLaunchDirectory();
    // The bundle and a save area without a game name resolve against this directory; when
    // it cannot be entered they resolve against the starting directory instead.
    std::string exeDir = File_GetDirectory(GetExecutablePath());
    if (!exeDir.empty() && chdir(exeDir.c_str()) != 0) DebugConsole->Output("Cannot enter %s\n", exeDir.c_str());
    LinkDialogsToTheMainLoop();
    SaveArea_LinkGameFiles();

    bool restart = true;
    while (restart) {
        const bool ran = RunOnce();
        g_GameSwitch.firstRun = false;
        if (!ran) break;
        // A game started with "-exit" hands over to that game when it ends.
        if (!g_CommandLine.exitGame.empty()) {
            g_GameSwitch.pending = g_CommandLine.exitGame;
            g_CommandLine.exitGame.clear();
        }
        restart = GameSwitch_BuildCommandLine();
        RunGlobals_Reset();
    }
    std::fflush(stdout);
    return g_RunStartFailed ? 1 : 0;
}

}  // namespace

int RunnerMain(int argc, char** argv)
{
    MemoryManager::MarkThread(true);
    MemoryManager::SetOutOfMemoryHook(EndOutOfMemory);
    try {
        return RunAll(argc, argv);
    } catch (const std::bad_alloc&) {
        EndOutOfMemory();
    }
}
