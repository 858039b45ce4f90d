// The game clock and the millisecond sleep.
#include "core/system/timing.h"

#include "core/system/clock.h"

#include <cerrno>
#include <ctime>

// Advances one shared clock by a frame per Tick, measured from lastTick, which Reset and SetFPS
// restart.
CGameTimer g_GameTimer;

void CGameTimer::Reset()
{
    accumulated = 0;
    lastFrame = 0;
    paused = false;
    lastTick = speed > 0.0 ? Timing_GetTime() : 0;
}

void CGameTimer::SetFPS(double framesPerSecond)
{
    speed = framesPerSecond > 0.0 ? framesPerSecond : 0.0;
    Reset();
}

int64_t CGameTimer::Tick()
{
    // A set speed ignores the wall clock: 60 steps 16666 microseconds, the fraction cut off.
    int64_t now = speed > 0.0 ? lastTick + int64_t((1.0 / speed) * 1000000.0) : Timing_GetTime();
    lastFrame = now - lastTick;
    if (!paused)
        accumulated += lastFrame;
    // Moves on while paused too, so resuming does not add the paused span.
    lastTick = now;
    return now;
}

double CGameTimer::GetFPS() const
{
    if (speed > 0.0)
        return speed;
    return lastFrame > 0 ? 1000000.0 / double(lastFrame) : 30.0;
}

void Timing_Sleep(int64_t milliseconds)
{
    if (milliseconds <= 0)
        return;
    // 1500 becomes 1 second and 500000000 nanoseconds.
    timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // Sleep out the whole time even when a signal interrupts it.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}
