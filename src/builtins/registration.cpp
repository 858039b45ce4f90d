// The fixed order of the built-in groups and the restricted-run switch.
#include "builtins/registration.h"

#include "builtins/actions/action_families.h"
#include "builtins/misc/dates.h"
#include "builtins/groups.h"
#include "builtins/sound/sound_builtins.h"
#include "builtins/threed/threed_families.h"
#include "core/system/console.h"
#include "services/link_builtins.h"
#include "services/platform_services.h"
#include "services/steam.h"
#include "sim/particle_builtins.h"
#include "sim/physics/physics_builtins.h"
#include "vm/links/builtin_globals_link.h"
#include "data/ds_native.h"
#include "net/net_builtins.h"
#include "net/http_request.h"
#include "platform/files/save_area.h"
#include "platform/input/gamepad_builtins.h"
#include "builtins/interaction/gamepad_events.h"
#include "render/shaders/shader_table.h"
#include "render/vertex/vertex_buffer.h"
#include "render/vertex/vertex_format.h"
#include "world/gamefile/chunk_table.h"
#include "platform/system/command_line.h"
#include "world/gamefile/header.h"
#include "world/run/high_scores.h"

namespace {

using Registrar = void (*)();

// The high-score table is the first reader of the save area, which is named after the game's
// project: the header has just been read.
void LoadHighScores()
{
    if (g_GameHeader.projectName) SaveArea_SetGameName(g_GameHeader.projectName);
    HighScore_Load();
}

// One step of the registration: its log label and the registrars it runs, in order. A null
// registrar is a group that is not built yet.
struct RegistrationStep {
    const char* label;
    Registrar registrars[4];
};

const RegistrationStep kSteps[] = {
    {"HighScore..", {LoadHighScores}},
    {"Game..", {Function_Game_Init}},
    {"Math..", {Function_Math_Init}},
    {"Graphic..", {Function_Graphics_Init}},
    {"Action..", {Function_Action_Init}},
    {"File..", {Function_File_Init}},
    {"Resource..", {Function_Resource_Init}},
    {"Interaction..", {Function_Interaction_Init}},
    {"3D..", {Function_3D_Init}},
    {"Particle..", {Function_Particle_Init}},
    {"Misc..", {Function_Misc_Init}},
    {"DS..", {Function_Data_Structures_Init}},
    {"Sound..", {Function_Sound_Init}},
    {"Physics..", {Function_Physics_Init}},
    {"Gamepad..", {Function_Gamepad_Init}},
    {"Buffers..", {Function_Buffers_Init, Function_BufferVertex_Init}},   // buffers, then vertex buffers
    {"Networking..", {Function_Network_Init}},
    {"Shaders..", {Shader_RegisterFunctions, VertexFormat_RegisterFunctions, InitSteamFunctions, InitPushFunctions}},  // shaders, vertex formats, Steam, push
    // Platform services (ending with the object runtime's support functions), Win8 family, layers.
    {"Quon..", {InitQuonFunctions, Function_Win8_Init, Function_Layer_Init}},
};

}  // namespace

void InitBSLFunctions()
{
    for (const RegistrationStep& step : kSteps) {
        LoaderConsole->Output("%s", step.label);
        for (Registrar registrar : step.registrars)
            if (registrar)
                registrar();
    }
    LoaderConsole->Output("Fini\n");
}

void Builtins_Install()
{
    g_LoaderHooks.registerBuiltins = InitBSLFunctions;
    GamepadEvents_Install();
    Network_Install();
    g_BuiltinVarLink.currentTm = Date_GetCurrentTm;
    HTTP_Install();
    PlatformServices_Install();
    Steam_Install();
}

// A run begun by a launch carries its return game in "-exit".
bool Builtins_RestrictedRun()
{
    return g_CommandLine.steam || g_GameHeader.steamEnabled || !g_CommandLine.exitGame.empty();
}
