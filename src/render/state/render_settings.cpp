// The settings rendering starts with, before the game world fills them.
#include "render/state/render_settings.h"

#include "core/system/console.h"

// Routes rendering's questions through optional function pointers. Each wrapper tests its pointer
// first and falls back to a fixed answer, so rendering can run before any are installed.
RenderSettings g_RenderSettings = {};

bool Render_ShowMessage(const char* text)
{
    if (g_RenderSettings.showMessage) return g_RenderSettings.showMessage(text);
    // Without a message box the text counts as shown, hence true.
    DebugConsole->Output("ShowMessage: %s\n", text);
    return true;
}

int32_t Render_FrameCounter() { return g_RenderSettings.frameCounter ? g_RenderSettings.frameCounter() : 0; }

bool Render_RoomSwitchPending()
{
    return g_RenderSettings.roomSwitchPending && g_RenderSettings.roomSwitchPending();
}

bool Render_RoomSize(int32_t* width, int32_t* height)
{
    // Without an installed answer, width and height are left untouched, so callers must test the
    // result before using them.
    return g_RenderSettings.roomSize && g_RenderSettings.roomSize(width, height);
}

bool Render_ViewDrawsToWindow(int view)
{
    return g_RenderSettings.viewDrawsToWindow && g_RenderSettings.viewDrawsToWindow(view);
}

int32_t Render_ViewCameraId(int view)
{
    return g_RenderSettings.viewCameraId ? g_RenderSettings.viewCameraId(view) : -1;
}
