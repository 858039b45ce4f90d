// The start-up sequence, the preparation of the game and the shutdown of one run.
#include "world/run/startup.h"

#include "assets/font_table.h"
#include "data/async_maps_install.h"
#include "world/input/gesture.h"
#include "world/layers/layer_assets.h"
#include "world/rooms/room_draw_assets.h"
#include "world/run/sprite_link.h"
#include "assets/sprite_table.h"
#include "assets/background_table.h"
#include "core/system/console.h"
#include "core/digests/crc32.h"
#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "data/ds_tables.h"
#include "world/events/async_dispatch.h"
#include "core/system/clock.h"
#include "platform/dialogs/dialogs.h"
#include "world/input/input_install.h"
#include "platform/input/input_state.h"
#include "platform/input/virtual_keys.h"
#include "platform/files/save_area.h"
#include "platform/window/x11_window.h"
#include "render/threed/model.h"
#include "render/shaders/shader_table.h"
#include "render/vertex/vertex_buffer.h"
#include "render/vertex/vertex_format.h"
#include "render/backend/device.h"
#include "render/cameras/camera.h"
#include "render/state/graphics_frame.h"
#include "render/draw/primitives.h"
#include "render/state/window_mapping.h"
#include "world/rooms/render_install.h"
#include "render/draw/surfaces.h"
#include "assets/text.h"
#include "render/images/builtin_images.h"
#include "render/draw/texture_slots.h"
#include "script/object_base.h"
#include "world/variables/builtin_globals.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/code.h"
#include "world/run/collector.h"
#include "world/run/error_host.h"
#include "vm/values/constants.h"
#include "vm/debug/error_report.h"
#include "vm/run/gc.h"
#include "vm/code/script.h"
#include "vm/run/string_entries.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_debug.h"
#include "world/gamefile/chunk_link.h"
#include "world/collision/collision_tree.h"
#include "assets/game_file.h"
#include "world/gamefile/header.h"
#include "world/run/high_scores.h"
#include "world/events/event_list.h"
#include "world/gamefile/extension_package.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/layers/layer_manager.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/run/path_link.h"
#include "world/instances/object.h"
#include "world/rooms/room_draw.h"
#include "world/instances/object_runtime.h"
#include "world/gamefile/options.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/room_table.h"
#include "world/events/timeline.h"
#include "world/run/startup_game_file.h"
#include "world/run/sound_link.h"

#include <cstdlib>
#include <ctime>
#include <vector>

bool g_RunStartFailed = false;

namespace {

void Log(const char* text) { LoaderConsole->Output("%s", text); }

bool PrepareConstants() { return Code_Constant_Prepare(g_GameConstants.count, g_GameConstants.names); }

bool PrepareScripts()
{
    std::vector<uint8_t> entries;
    for (int32_t i = 0; i < g_GameData.globCount; ++i) {
        const uint32_t entry = uint32_t(GLOB_Entry(i));
        for (int shift = 0; shift < 32; shift += 8)
            entries.push_back(uint8_t(entry >> shift));
    }
    return Script_Prepare(entries.data(), g_GameData.globCount);
}

// The sound back end, the legacy sounds and the engine's sounds (nothing before the sound
// layer is installed).
bool PrepareSounds() { return !g_SoundLink.prepare || g_SoundLink.prepare(); }

// A step of the game's preparation: its log line, what it runs (null: nothing here yet) and
// the message shown when it fails (null: it cannot fail).
struct PreparationStep {
    const char* log;
    bool (*run)();
    const char* failure;
};

const PreparationStep kPreparationSteps[] = {
    {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", PrepareConstants, "Failed to define the constants."},
    {"Script_Prepare() \n", PrepareScripts, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Room_Prepare, nullptr},
    {"Sound_Prepare() \n", PrepareSounds, "Failed to prepare the sounds."},
};

// The steps in their order; a failure shows its message and skips the remaining steps.
bool RunPreparationSteps()
{
    for (const PreparationStep& step : kPreparationSteps) {
        Log(step.log);
        if (step.run == nullptr || step.run() || step.failure == nullptr)
            continue;
        ShowMessage(step.failure);
        return false;
    }
    return true;
}

}  // namespace

StartupHooks g_StartupHooks = {};

bool Subsystems_Init()
{
    Timing_Init();
    CRC32_InitTable();
    GR_InitCircleTable();
    GR_Window_Init();
    AsyncMaps_Install();
    RoomDraw_Install();
    RunGlobals_Init();
    PendingLists_Clear();
    CCameraManager::RegisterFunctions();
    if (g_StartupHooks.installBuiltins) g_StartupHooks.installBuiltins();
    BuiltinVariables_Install();
    Collector_Install();
    ErrorHost_Install();
    Input_Install();
    Async_Install();
    BufferAsync_Install();
    ObjectRuntime_Install();
    Collision_Install();
    Layers_Install();
    Render_Install();
    if (g_StartupHooks.installSim) g_StartupHooks.installSim();
    if (g_StartupHooks.installAudio) g_StartupHooks.installAudio();
    Motion_Install();
    Images_Install();
    Sprites_Install();
    RoomDrawAssets_Install();
    LayerAssets_Install();
    Backgrounds_Install();
    Extension_Install();
    BuiltinImages_Init();
    Variable_InitBuiltIns();
    HighScore_Init();
    if (g_SoundLink.init) g_SoundLink.init();
    return true;
}

void Runner_StartUp()
{
    g_RunStartFailed = false;
    Log("Create Error Form\n");
    LoaderConsole->Output("\n***************************************\n*     Quon Games Runner v%d.%d(%d)[r%d]    *\n"
                          "***************************************\t \n",
                          1, 0, 999, 32908);
    RunnerLoadGame();
    if (g_RunStartFailed) return;

    Log("Get Resolution\n");
    Code_Load(g_GameFile.data, g_GameFile.size);
    // The save area, named after the game's project by the first registration step (the
    // high-score table reads it), is made here: once, then kept for the process.
    GetSavePrePend();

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
    if (X11_GetGameWindow()) {
        Log("GR_D3D_Init()\n");
        if (!GR_D3D_Init(nullptr, width, height, Header_InfoFlags() ? *Header_InfoFlags() : 0)) {
            g_RunStartFailed = true;
            return;
        }
    }
    Log("Background_InitTextures()\n");
    Background_InitTextures();
    Log("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    Log("Font_InitTextures()\n");
    Font_InitTextures();
    Log("IO Init\n");
    IO_Init();
    IO_LoadQueuedVirtualButtons(g_GameIniFile);
    Log("Process Messages\n");
    Log("Splash!\n");
    Log("Start Frame\n");
    Start_Frame();
    Log("Part Create Textures\n");
    if (g_StartupHooks.createParticleTextures)
        g_StartupHooks.createParticleTextures();
    Log("Debug Init Remote Interface\n");
    Log("VM Init\n");
    Debug_InitBreakpoints();
    if (g_StartupHooks.startDebugServices)
        g_StartupHooks.startDebugServices(g_GameHeader.version2);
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
    Variable_InitGlobalFlags();
    Log("PrepareGame()\n");
    if (!RunPreparationSteps()) {
        g_RunStartFailed = true;
        return false;
    }
    Log("InitGraphics() \n");
    Log("Finished PrepareGame() \n");
    Log("Run_Start\n");
    Run_Start();
    return true;
}

void Runner_Shutdown()
{
    if (g_StartupHooks.endDebugServices)
        g_StartupHooks.endDebugServices();
    Extension_Shutdown();               // every library closed after the game's last finalisation
    if (g_StartupHooks.shutdownParticles)
        g_StartupHooks.shutdownParticles();
    Font_Shutdown();
    GR_Text_Shutdown();
    Background_Shutdown();              // run-time images give their textures back first
    GR_Surface_FreeAll();
    Sprite_Shutdown();
    Shader_FreeTable();                 // records only: their programs go with the back end
    VertexBuffer_FreeAll();             // their buffer objects go before the context
    VertexFormat_FreeAll();
    GR_Model_FreeAll();                 // models and their recorded batches
    Graphics_Shutdown();
    GR_Window_Shutdown();               // the caption; the window keeps its own copy
    GR_D3D_Finish();
    GR_Texture_FreeAll();
    Gesture_Shutdown();                 // every gesture and the queued events with their maps
    IO_Shutdown();
    if (g_StartupHooks.closeFiles) g_StartupHooks.closeFiles();   // files left open are written back
    // The instances go before the script objects their variables may still hold.
    Instance_FreeAll();                 // the instance-id map
    CarriedInstances_Free();            // persistent instances waiting for the next room
    CCameraManager::Clear();            // every camera and the camera scripts' placeholder
    GC_FreeAllObjects();                // every script object (object-globals games)
    Ds_FreeAll();
    if (g_StartupHooks.shutdownPlatformServices) g_StartupHooks.shutdownPlatformServices();
    if (g_StartupHooks.shutdownSteam) g_StartupHooks.shutdownSteam();
    HighScore_Save();                   // only when an entry was added
    HighScore_Shutdown();
    Constant_Free();
    Function_FreeTable();
    g_RunGlobals.frameCounter = 0;      // the room table goes with the game data below
    Object_FreeEventLists();
    Object_Free();
    TimeLine_Free();
    if (g_PathLink.free) g_PathLink.free();
    // Motion-planning grids: a game switch starts without any.
    if (g_StartupHooks.shutdownSim) g_StartupHooks.shutdownSim();
    Script_Shutdown();
    Code_FreeAll();
    Variable_FreeBuiltIns();
    Variable_FreeGlobalFlags();
    Variable_FreeNameTables();
    ScriptError_ResetRun();
    // The engine's WAV buffers point into the game file image: sounds go before it.
    if (g_SoundLink.quit) g_SoundLink.quit();
    if (g_SoundLink.shutdown) g_SoundLink.shutdown();
    FreeGameData();
    if (g_GameLoopHooks.networkShutdown) g_GameLoopHooks.networkShutdown();
    BufferAsync_Reset();
    if (g_StartupHooks.shutdownPlatform) g_StartupHooks.shutdownPlatform();
    Buffer_FreeAll();
    // The process-wide tables of script objects and string handles, once nothing is in them.
    if (g_ObjectTable.count == 0) ObjectTable_Shutdown();
    StringEntry_FreeTable();
}

bool ShowMessage(const char* text)
{
    if (Dialog_ShowMessage(text)) return true;
    DebugConsole->Output("ShowMessage: %s\n", text);
    return true;
}

bool Runner_ShowErrorForm(const char* text, bool allowIgnore)
{
    return Dialog_ShowErrorForm(text, allowIgnore) != 0 || !allowIgnore;
}
