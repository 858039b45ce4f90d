// The settings rendering starts with, before the game world fills them.
#include "render/render_settings.h"

#include "core/console.h"

RenderSettings g_RenderSettings = {};

bool Render_ShowMessage(const char* text)
{
    if (g_RenderSettings.showMessage) return g_RenderSettings.showMessage(text);
    DebugConsole->Output("ShowMessage: %s\n", text);
    return true;
}
