#include <gtest/gtest.h>

#include "core/system/clock.h"

#include <chrono>

// The clock counts microseconds from its zero point and never runs backwards.
TEST(Clock, CountsMicrosecondsFromZeroPoint)
{
    Timing_Init();
    int64_t a = Timing_GetTime();
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 1'000'000);
    auto wallStart = std::chrono::steady_clock::now();
    Timing_WaitMicroseconds(20'000);
    int64_t b = Timing_GetTime();
    auto wallUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - wallStart).count();
    // The wait is honoured in full, and the clock agrees with the system's steady clock.
    EXPECT_GE(b - a, 20'000);
    EXPECT_LE(b - a, wallUs + 50'000);
    EXPECT_GE(b - a, wallUs - 50'000);
}

TEST(Clock, NonPositiveWaitReturnsAtOnce)
{
    Timing_Init();
    for (int64_t t : {int64_t{0}, int64_t{-5}, int64_t{-2'500'000}}) {
        int64_t before = Timing_GetTime();
        Timing_WaitMicroseconds(t);
        EXPECT_LT(Timing_GetTime() - before, 100'000) << t;
    }
}
