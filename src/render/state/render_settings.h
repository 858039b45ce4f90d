// What rendering takes from the game it draws, as values and answers the game world fills:
// the header's switch to the newer drawing rules (set whenever a header is read), the message
// box, and what the running game answers about its steps, rooms and instances (installed at
// start-up). Until then a version-1 game is drawn, messages go to the debug output, the step
// count is 0, no room switch is pending, there is no room, cameras follow nothing and run no
// scripts.
#pragma once

#include <cstdint>

class CInstance;

struct RenderSettings {
    bool version2;                          // the game's major version is above 1
    bool (*showMessage)(const char* text);  // null: "ShowMessage: %s" on the debug output
    int32_t (*frameCounter)();              // steps run since the game started
    bool (*roomSwitchPending)();            // a switch to another room ends this step
    bool (*roomSize)(int32_t* width, int32_t* height);  // false: no current room
    bool (*viewDrawsToWindow)(int view);    // the current room's view is visible, drawn to no surface
    int32_t (*viewCameraId)(int view);      // the current room's view camera, -1 none
    // The position a camera follows: an instance id (100000 and up) or the first live instance
    // of an object; false when there is none.
    bool (*followedPosition)(int32_t target, float* x, float* y);
    // Runs a camera's script as the global object or else as the placeholder instance.
    void (*runCameraScript)(int32_t cameraId, int32_t script, CInstance* placeholder);
    CInstance* (*makePlaceholder)();
    void (*freePlaceholder)(CInstance* placeholder);
};
extern RenderSettings g_RenderSettings;

// The message through the installed box, or on the debug output without one.
bool Render_ShowMessage(const char* text);

// The installed answers, or the defaults above without them.
int32_t Render_FrameCounter();
bool Render_RoomSwitchPending();
bool Render_RoomSize(int32_t* width, int32_t* height);
bool Render_ViewDrawsToWindow(int view);
int32_t Render_ViewCameraId(int view);
