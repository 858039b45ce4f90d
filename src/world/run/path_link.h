// What the game world needs of the path table, which is built above it: a path's length and
// the point at a fraction of it for instances following a path, and the PATH chunk reader and
// the table's reset for the loader. The path table installs the link at start-up; until it
// does, no path exists and the PATH chunk is skipped.
#pragma once

#include <cstdint>

struct GameChunk;

struct PathLink {
    // The path's length; below 0 when the path does not exist.
    float (*length)(int32_t path);
    // The point (x, y) and speed factor at that fraction of the path's length.
    void (*position)(int32_t path, float fraction, float* x, float* y, float* speed);
    // Reads the PATH chunk (false: the file is refused); deletes every path.
    bool (*load)(const GameChunk& chunk);
    void (*free)();
};
extern PathLink g_PathLink;

// Installs friction and gravity and the path step in the movement pass, and the boundary
// events pass.
void Motion_Install();
