// What rendering takes from the game it draws, as values and answers the game world fills:
// the header's switch to the newer drawing rules (set whenever a header is read) and the
// message box (installed at start-up). Until then a version-1 game is drawn and messages go to
// the debug output.
#pragma once

struct RenderSettings {
    bool version2;                          // the game's major version is above 1
    bool (*showMessage)(const char* text);  // null: "ShowMessage: %s" on the debug output
};
extern RenderSettings g_RenderSettings;

// The message through the installed box, or on the debug output without one.
bool Render_ShowMessage(const char* text);
