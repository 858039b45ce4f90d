// The game clock (CGameTimer): microseconds of play, advanced once per frame either by the
// wall clock or, with a target speed set, by exactly one frame's length; and a plain sleep.
#pragma once

#include <cstdint>

class CGameTimer
{
public:
    int64_t accumulated = 0;  // microseconds of play (paused frames excluded)
    int64_t lastTick = 0;     // time of the last tick in microseconds
    bool paused = false;
    double speed = 0.0;       // target frames per second; 0 = real time
    int64_t lastFrame = 0;    // duration of the last frame in microseconds

    // Accumulated time and last frame 0, not paused; the last tick is now with a speed set,
    // 0 otherwise.
    void Reset();
    // Stores the speed (0 or less = real time) and resets.
    void SetFPS(double framesPerSecond);
    // Advances the clock by one frame; returns the new tick time.
    int64_t Tick();
    // The speed when set; otherwise measured from the last frame (30 before any is measured).
    double GetFPS() const;
};

// The game clock.
extern CGameTimer g_GameTimer;

// Suspends the calling thread for that many milliseconds.
void Timing_Sleep(int64_t milliseconds);
