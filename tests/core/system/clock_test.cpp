#include <gtest/gtest.h>

#include "core/system/clock.h"

#include <chrono>

// The clock counts microseconds from its zero point and never runs backwards.
TEST(Clock, CountsMicrosecondsFromZeroPoint)
{
    // Each reading is bracketed by two of the system's steady clock, so the checks hold however
    // long the machine keeps the test from running between two lines (1 ms for rounding).
    using std::chrono::steady_clock;
    auto micros = [](steady_clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    };
    const auto w0 = steady_clock::now();
    Timing_Init();
    const int64_t a = Timing_GetTime();
    const auto w1 = steady_clock::now();
    EXPECT_GE(a, 0);
    EXPECT_LE(a, micros(w1 - w0) + 1'000);
    Timing_WaitMicroseconds(20'000);
    const auto w2 = steady_clock::now();
    const int64_t b = Timing_GetTime();
    const auto w3 = steady_clock::now();
    // The wait is honoured in full, and the clock agrees with the system's steady clock.
    EXPECT_GE(b - a, 20'000);
    EXPECT_LE(b - a, micros(w3 - w0) + 1'000);
    EXPECT_GE(b - a, micros(w2 - w1) - 1'000);
}

TEST(Clock, NonPositiveWaitReturnsAtOnce)
{
    Timing_Init();
    for (int64_t t : {int64_t{0}, int64_t{-5}, int64_t{-2'500'000}}) {
        int64_t before = Timing_GetTime();
        Timing_WaitMicroseconds(t);
        // Well below the 2.5 s a wait of the largest one's size would take, and far above the
        // pauses a loaded machine makes between two lines.
        EXPECT_LT(Timing_GetTime() - before, 1'000'000) << t;
    }
}
