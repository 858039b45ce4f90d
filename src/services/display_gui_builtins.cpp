// The display and device built-ins that reach the window and the GUI layer: dots per inch, the
// GUI size and its maximised form, the ten pointer devices in window, room and GUI coordinates
// (tilt and keypad answer their fixed values), the release mode and the application surface.
#include <cmath>

#include "data/ds_native.h"
#include "render/vertex/vertex_buffer.h"
#include "platform/input/input_state.h"
#include "platform/window/window_ops.h"
#include "platform/window/x11_window.h"
#include "render/draw/surfaces.h"
#include "render/state/window_mapping.h"
#include "script/value.h"
#include "services/device_builtins.h"
#include "vm/calls/arg_getters.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/calls/builtin_table.h"
#include "vm/calls/result_arrays.h"
#include "world/rooms/room_draw.h"

namespace {

#define BUILTIN(name) \
    void name(ScriptValue* result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] ScriptValue* args)

constexpr float kNoOffset = 2147483648.0f;

// Argument i as an int32, 0 when the call did not give it.
int32_t IntArg(int argc, ScriptValue* args, int i) { return i < argc ? GetArgInt32(args, i) : 0; }
double Flag(int argc, ScriptValue* args) { return argc >= 1 ? GetArgReal(args, 0) : 0.0; }

BUILTIN(F_DpiX) { SetReal(*result, X11_GetDpiX()); }
BUILTIN(F_DpiY) { SetReal(*result, X11_GetDpiY()); }

// While the GUI draw events run, a change applies to the rest of them at once.
void ApplyGuiNow()
{
    if (g_Gui.drawing)
        SetGUIView();
}

BUILTIN(F_SetGuiSize)
{
    g_Gui.width = IntArg(argc, args, 0);
    g_Gui.height = IntArg(argc, args, 1);
    g_Gui.maximise = false;
    g_Gui.offsetX = g_Gui.offsetY = kNoOffset;
    g_Gui.scaleX = g_Gui.scaleY = 1.0f;
    ApplyGuiNow();
    SetReal(*result, 0);
}

BUILTIN(F_GetGuiWidth) { SetReal(*result, g_Gui.width >= 0 ? g_Gui.width : Window_GetWidth()); }
BUILTIN(F_GetGuiHeight) { SetReal(*result, g_Gui.height >= 0 ? g_Gui.height : Window_GetHeight()); }

// Reads as many of the four values as the call gives. Values that would make the GUI
// transform non-finite leave the settings as they were.
BUILTIN(F_SetGuiMaximise)
{
    const GuiState before = g_Gui;
    g_Gui.maximise = true;
    g_Gui.offsetX = g_Gui.offsetY = kNoOffset;
    g_Gui.scaleX = g_Gui.scaleY = 1.0f;
    g_Gui.width = g_Gui.height = -1;
    float* const fields[] = {&g_Gui.scaleX, &g_Gui.scaleY, &g_Gui.offsetX, &g_Gui.offsetY};
    for (int i = 0; i < argc && i < 4; ++i)
        *fields[i] = GetArgFloat(args, i);
    if (!GuiTransformFinite())
        g_Gui = before;
    ApplyGuiNow();
    SetReal(*result, 0);
}

// ---- the ten pointer devices ----

bool ValidDevice(int32_t device) { return device >= 0 && device < kInputDevices; }

int32_t Device(int argc, ScriptValue* args) { return IntArg(argc, args, 0); }
int32_t Button(int argc, ScriptValue* args) { return IntArg(argc, args, 1); }

BUILTIN(F_MouseCheckButton) { SetReal(*result, IO_CheckButton(Button(argc, args), Device(argc, args), IO_ButtonDown)); }
BUILTIN(F_MouseCheckButtonPressed)
{
    SetReal(*result, IO_CheckButton(Button(argc, args), Device(argc, args), IO_ButtonPressed));
}
BUILTIN(F_MouseCheckButtonReleased)
{
    SetReal(*result, IO_CheckButton(Button(argc, args), Device(argc, args), IO_ButtonReleased));
}

// Room coordinates through the active view; 0 for a device outside 0 to 9.
BUILTIN(F_MouseX)
{
    const int32_t device = Device(argc, args);
    SetReal(*result, ValidDevice(device) ? g_BuiltinVarLink.mouseRoomX(device) : 0.0f);
}
BUILTIN(F_MouseY)
{
    const int32_t device = Device(argc, args);
    SetReal(*result, ValidDevice(device) ? g_BuiltinVarLink.mouseRoomY(device) : 0.0f);
}

BUILTIN(F_MouseRawX) { SetReal(*result, Device_GetMouseRawX(Device(argc, args))); }
BUILTIN(F_MouseRawY) { SetReal(*result, Device_GetMouseRawY(Device(argc, args))); }

// The device's raw point in GUI coordinates, rounded down; 0 for a device outside 0 to 9.
void ToGui(ScriptValue* result, int argc, ScriptValue* args, bool wantY)
{
    SetReal(*result, 0);
    const int32_t device = Device(argc, args);
    if (!ValidDevice(device))
        return;
    float x = 0, y = 0;
    Display_WindowToGUI(float(Device_GetMouseRawX(device)), float(Device_GetMouseRawY(device)), &x, &y);
    SetReal(*result, std::floor(wantY ? y : x));
}
BUILTIN(F_MouseXToGui) { ToGui(result, argc, args, false); }
BUILTIN(F_MouseYToGui) { ToGui(result, argc, args, true); }

// Tilt and the keypad never change on this platform.
BUILTIN(F_Zero) { SetReal(*result, 0); }

// ---- release mode and the application surface ----

BUILTIN(F_ReleaseMode)
{
    // The checked forms come back below 0.5.
    const bool checked = Flag(argc, args) < 0.5;
    DsGrid_SetBoundsChecking(checked);
    VertexBuffer_SelectVariants(checked);
    SetReal(*result, 0);
}

BUILTIN(F_SurfaceDrawEnable)
{
    g_AppSurface.drawEnabled = Flag(argc, args) > 0.5;
    SetReal(*result, 0);
}

BUILTIN(F_GetPosition)
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
    const double edges[4] = {double(left), double(top), double(right), double(bottom)};
    SetResultRealArray(result, 4, edges);
}

BUILTIN(F_SurfaceEnable)
{
    // The size in use now is the size it comes back with.
    if (g_AppSurface.inUse)
        GR_Surface_GetApplicationSize(&g_AppSurface.recordedWidth, &g_AppSurface.recordedHeight);
    g_WindowState.appSurfaceEnabled = Flag(argc, args) > 0.5;
    SetReal(*result, 0);
}

BUILTIN(F_SurfaceIsEnabled) { SetReal(*result, g_WindowState.appSurfaceEnabled ? 1 : 0); }

}  // namespace

void Services_RegisterDisplayGui()
{
    Function_Add("display_get_dpi_x", F_DpiX, 0, 0);
    Function_Add("display_get_dpi_y", F_DpiY, 0, 0);
    Function_Add("display_set_gui_size", F_SetGuiSize, 2, 0);
    Function_Add("display_get_gui_width", F_GetGuiWidth, 0, 0);
    Function_Add("display_get_gui_height", F_GetGuiHeight, 0, 0);
    Function_Add("display_set_gui_maximise", F_SetGuiMaximise, 2, 0);
    Function_Add("display_set_gui_maximize", F_SetGuiMaximise, 2, 0);
}

void Services_RegisterDevicePointers()
{
    Function_Add("Quon_MouseCheckButton", F_MouseCheckButton, 2, 0);
    Function_Add("device_mouse_check_button", F_MouseCheckButton, 2, 0);
    Function_Add("Quon_MouseCheckButtonPressed", F_MouseCheckButtonPressed, 2, 0);
    Function_Add("device_mouse_check_button_pressed", F_MouseCheckButtonPressed, 2, 0);
    Function_Add("Quon_MouseCheckButtonReleased", F_MouseCheckButtonReleased, 2, 0);
    Function_Add("device_mouse_check_button_released", F_MouseCheckButtonReleased, 2, 0);
    Function_Add("Quon_MouseX", F_MouseX, 1, 0);
    Function_Add("device_mouse_x", F_MouseX, 1, 0);
    Function_Add("Quon_MouseY", F_MouseY, 1, 0);
    Function_Add("device_mouse_y", F_MouseY, 1, 0);
    Function_Add("Quon_MouseXRaw", F_MouseRawX, 1, 0);
    Function_Add("device_mouse_raw_x", F_MouseRawX, 1, 0);
    Function_Add("Quon_MouseYRaw", F_MouseRawY, 1, 0);
    Function_Add("device_mouse_raw_y", F_MouseRawY, 1, 0);
    Function_Add("device_mouse_x_to_gui", F_MouseXToGui, 1, 0);
    Function_Add("device_mouse_y_to_gui", F_MouseYToGui, 1, 0);
    Function_Add("Quon_GetTiltX", F_Zero, 0, 0);
    Function_Add("device_get_tilt_x", F_Zero, 0, 0);
    Function_Add("Quon_GetTiltY", F_Zero, 0, 0);
    Function_Add("device_get_tilt_y", F_Zero, 0, 0);
    Function_Add("Quon_GetTiltZ", F_Zero, 0, 0);
    Function_Add("device_get_tilt_z", F_Zero, 0, 0);
    Function_Add("Quon_IsKeypadOpen", F_Zero, 0, 0);
    Function_Add("device_is_keypad_open", F_Zero, 0, 0);
}

void Services_RegisterReleaseAndSurface()
{
    // Every run starts with the checked forms, whatever a game before it in this process chose.
    DsGrid_SetBoundsChecking(true);
    Function_Add("bsl_release_mode", F_ReleaseMode, 1, 0);
    Function_Add("application_surface_draw_enable", F_SurfaceDrawEnable, 1, 0);
    Function_Add("application_get_position", F_GetPosition, 0, 0);
    Function_Add("application_surface_enable", F_SurfaceEnable, 1, 0);
    Function_Add("application_surface_is_enabled", F_SurfaceIsEnabled, 0, 0);
}
