// What rendering takes from the game it draws, as values and answers the game world fills:
// the header's switch to the newer drawing rules (set whenever a header is read), the message
// box, and what the running game answers about its steps and rooms (installed at start-up).
// Until then a version-1 game is drawn, messages go to the debug output, the step count is 0,
// no room switch is pending and there is no room.
#pragma once

#include <cstdint>

struct RenderSettings {
    bool version2;                          // the game's major version is above 1
    bool (*showMessage)(const char* text);  // null: "ShowMessage: %s" on the debug output
    int32_t (*frameCounter)();              // steps run since the game started
    bool (*roomSwitchPending)();            // a switch to another room ends this step
    bool (*roomSize)(int32_t* width, int32_t* height);  // false: no current room
    bool (*viewDrawsToWindow)(int view);    // the current room's view is visible, drawn to no surface
};
extern RenderSettings g_RenderSettings;

// The message through the installed box, or on the debug output without one.
bool Render_ShowMessage(const char* text);

// The installed answers, or the defaults above without them.
int32_t Render_FrameCounter();
bool Render_RoomSwitchPending();
bool Render_RoomSize(int32_t* width, int32_t* height);
bool Render_ViewDrawsToWindow(int view);
