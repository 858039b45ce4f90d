// The start-up sequence, the preparation of the game and the shutdown of one run.
#include "world/startup.h"

#include "core/console.h"
#include "core/crc32.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/x11_window.h"
#include "world/options.h"
#include "world/startup_game_file.h"
#include "world/startup_seams.h"

#include <cstdlib>
#include <ctime>

// Takes one run of a game from reading its data file to releasing it. Runner_StartUp reads the
// file, hands its bytes to Code_Load, opens a window when the header gives a size, and ends in
// PrepareGame, which loads the game data and calls Run_Start. Runner_StartUp returns nothing, so
// failure travels in g_RunStartFailed, which the file reader and PrepareGame both set.
bool g_RunStartFailed = false;

namespace {

void Log(const char* text) { LoaderConsole->Output("%s", text); }

}  // namespace

bool Subsystems_Init()
{
    Timing_Init();
    CRC32_InitTable();
    return true;
}

void Runner_StartUp()
{
    // Cleared before anything else: a game started by switching runs in the same process, and a
    // flag left by the run before would end this one at the test below.
    g_RunStartFailed = false;
    Log("Create Error Form\n");
    LoaderConsole->Output("\n***************************************\n*     Quon Games Runner v%d.%d(%d)[r%d]    *\n"
                          "***************************************\t \n",
                          1, 0, 999, 32908);
    RunnerLoadGame();
    // Only a chained run gets here with the flag set, since for any other game a missing file has
    // already ended the process.
    if (g_RunStartFailed) return;

    Log("Get Resolution\n");
    Code_Load(g_GameFile.data, g_GameFile.size);

    Log("Create Window\n");
    int width = 0, height = 0;
    if (Header_GetWindowSize(width, height)) {
        GameWindowConfig config;
        config.title = Options_WindowTitle();
        config.infoFlags = Header_InfoFlags();
        config.chainedGame = g_GameSwitch.chained;
        OpenDisplayAndCreateWindow(width, height, config);
    }
    Log("Init Graphics\n");
    Log("IO Init\n");
    Log("Process Messages\n");
    Log("Splash!\n");
    Log("Start Frame\n");
    Log("Part Create Textures\n");
    Log("Debug Init Remote Interface\n");
    Log("VM Init\n");
    Log("Create Score Form\n");
    Log("Create Load Form\n");
    Log("Do The Work\n");
    PrepareGame();
}

bool PrepareGame()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (!LoadGameData()) {
        DebugConsole->Output("Failed to load the game\n");
        g_RunStartFailed = true;
        return false;
    }
    Log("PrepareGame()\n");
    Log("InitGraphics() \n");
    Log("Finished PrepareGame() \n");
    Log("Run_Start\n");
    Run_Start();
    return true;
}

void Runner_Shutdown() { FreeGameData(); }

bool ShowMessage(const char* text)
{
    if (Dialog_ShowMessage(text)) return true;
    DebugConsole->Output("ShowMessage: %s\n", text);
    return true;
}

bool Runner_ShowErrorForm(const char* text, bool allowIgnore)
{
    // The dialog is shown in either case; without allowIgnore the result is true whatever it
    // returned.
    return Dialog_ShowErrorForm(text, allowIgnore) != 0 || !allowIgnore;
}
