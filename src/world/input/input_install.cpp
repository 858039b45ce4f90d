// Installation of the input layer's entries.
#include "world/input/input_install.h"

#include "platform/window/event_pump.h"
#include "platform/input/input_keys.h"
#include "platform/input/input_state.h"
#include "platform/input/virtual_keys.h"
#include "render/backend/vertex_batch.h"
#include "render/state/window_mapping.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/debug/error_report.h"
#include "world/gamefile/chunk_table.h"
#include "world/input/gesture.h"
#include "world/input/input_dispatch.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room_draw.h"

namespace {

// Room end is shared with other subsystems: the entry found at installation runs first.
void (*s_nextRoomEnding)(CRoom*) = nullptr;

void RoomEnding(CRoom* room)
{
    if (s_nextRoomEnding)
        s_nextRoomEnding(room);
    VirtualKey_DeleteAll();
}

void SetLastChar(int32_t character) { IO_SetLastChar(character); }

// Untextured triangles of the vertex batch, in its textured layout.
VirtualKeyVertex* AllocFromBatch(int32_t count)
{
    static_assert(sizeof(VirtualKeyVertex) == sizeof(TexturedVertex));
    return static_cast<VirtualKeyVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatTextured, count));
}

// The letterbox around the application surface: its top-left corner in the window.
void AppSurfaceOffset(int32_t* x, int32_t* y)
{
    int32_t right = 0, bottom = 0;
    GR_GetAppSurfaceRect(x, y, &right, &bottom);
}

// Window pixels to GUI coordinates for the virtual-key hit test: the inverse of the GUI
// transform.
void WindowToGuiMatrix(float matrix[16])
{
    float forward[16], sx = 1, sy = 1, ox = 0, oy = 0;
    ComputeGUITransform(forward, matrix, &sx, &sy, &ox, &oy);
}

void GuiSize(int32_t* width, int32_t* height)
{
    *width = g_Gui.width;
    *height = g_Gui.height;
}

}  // namespace

void Input_Install()
{
    EventPumpInput pump;
    pump.keyDown = X11_OnKeyDown;
    pump.character = X11_OnChar;
    pump.keyUp = X11_OnKeyUp;
    pump.buttonDown = X11_OnButtonDown;
    pump.buttonUp = X11_OnButtonUp;
    EventPump_SetInput(pump);

    GameLoopHooks& h = g_GameLoopHooks;
    h.inputStartFrame = IO_StartFrame;
    h.handleKeyboard = HandleKeyboard;
    h.handleMouse = HandleMouse;
    h.drawVirtualKeys = IO_DrawVirtualKeys;
    h.clearInput = IO_Clear;
    // Chained once per process: a game switch starts up again and finds the chain in place
    // (chaining again could close it into a loop through a later link).
    static bool chained = false;
    if (!chained) {
        chained = true;
        s_nextRoomEnding = h.roomEnding;
        h.roomEnding = RoomEnding;
    }

    BuiltinVarLink& v = g_BuiltinVarLink;
    v.currentButton = IO_CurrentButton;
    v.lastButton = IO_GetLastButton;
    v.setCurrentButton = IO_SetCurrentButton;
    v.setLastButton = IO_SetLastButton;
    v.currentKey = IO_GetCurrentKey;
    v.lastKey = IO_GetLastKey;
    v.setCurrentKey = IO_SetCurrentKey;
    v.setLastKey = IO_SetLastKey;
    v.lastChar = IO_GetLastChar;
    v.setLastChar = SetLastChar;
    v.keyboardString = IO_GetKeyboardString;
    v.setKeyboardString = IO_SetKeyboardString;

    if (g_VirtualKeyRender.allocVerts == nullptr)
        g_VirtualKeyRender.allocVerts = AllocFromBatch;
    if (g_VirtualKeyRender.appSurfaceOffset == nullptr)
        g_VirtualKeyRender.appSurfaceOffset = AppSurfaceOffset;
    if (g_VirtualKeyRender.guiTransform == nullptr)
        g_VirtualKeyRender.guiTransform = WindowToGuiMatrix;
    if (g_VirtualKeyRender.guiSize == nullptr)
        g_VirtualKeyRender.guiSize = GuiSize;
    g_GestureProcess = Gesture_Process;

    g_ScriptErrorLink.clearInput = IO_Clear;
    g_LoaderHooks.loadVirtualButtons = IO_QueueVirtualButtons;
}
