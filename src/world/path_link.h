// What instances following a path need of the path table, which is built above the game
// world: a path's length and the point at a fraction of it. The path table installs the link
// at start-up; until it does, no path exists.
#pragma once

#include <cstdint>

struct PathLink {
    // The path's length; below 0 when the path does not exist.
    float (*length)(int32_t path);
    // The point (x, y) and speed factor at that fraction of the path's length.
    void (*position)(int32_t path, float fraction, float* x, float* y, float* speed);
};
extern PathLink g_PathLink;

// Installs friction and gravity and the path step in the movement pass, and the boundary
// events pass.
void Motion_Install();
