// The monotonic microsecond clock: the one time base of the whole runner (game clock,
// frame pacing, spin waits, debugger stamps).
#pragma once
#include <cstdint>

// Sets the clock's zero point; called once at subsystem start-up.
void Timing_Init();

// Microseconds since the zero point, from CLOCK_MONOTONIC. Safe from any thread.
int64_t Timing_GetTime();

// Waits the given number of microseconds: sleeps in 1 ms steps, then spins out the rest.
// Zero or a negative value returns at once.
void Timing_WaitMicroseconds(int64_t micros);
