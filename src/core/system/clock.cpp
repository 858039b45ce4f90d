// The monotonic microsecond clock.
#include "core/system/clock.h"

#include <ctime>
#include <unistd.h>

namespace {

// Stays 0 until Timing_Init runs, so earlier readings count from CLOCK_MONOTONIC's own origin.
int64_t g_zeroPoint = 0;

int64_t MonotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Computed in double precision and truncated, so readings from every thread agree.
    return static_cast<int64_t>((static_cast<double>(ts.tv_nsec) + static_cast<double>(ts.tv_sec) * 1e9) / 1000.0);
}

}  // namespace

void Timing_Init()
{
    g_zeroPoint = MonotonicMicros();
}

int64_t Timing_GetTime() { return MonotonicMicros() - g_zeroPoint; }

void Timing_WaitMicroseconds(int64_t micros)
{
    // Each pass subtracts the measured time rather than the 1,000 asked for, since usleep may
    // oversleep; a wait of 1,000 or less goes straight to the spin loop.
    int64_t remaining = micros;
    int64_t last = Timing_GetTime();
    while (remaining > 1000) {
        usleep(1000);
        int64_t now = Timing_GetTime();
        remaining -= now - last;
        last = now;
    }
    while (remaining > 0) {
        int64_t now = Timing_GetTime();
        remaining -= now - last;
        last = now;
    }
}
