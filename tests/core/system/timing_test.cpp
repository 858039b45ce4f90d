// The game clock at a fixed speed and in real time, and the millisecond sleep.
#include "core/system/timing.h"
#include "core/system/clock.h"

#include <gtest/gtest.h>

TEST(GameTimer, FixedSpeedAdvancesByWholeFrames)
{
    CGameTimer timer;
    timer.SetFPS(60.0);
    int64_t start = timer.lastTick;
    for (int i = 0; i < 3; ++i)
        timer.Tick();
    EXPECT_EQ(timer.lastTick - start, 3 * 16666);
    EXPECT_EQ(timer.accumulated, 3 * 16666);
    EXPECT_EQ(timer.lastFrame, 16666);
    EXPECT_EQ(timer.GetFPS(), 60.0);

    timer.paused = true;
    timer.Tick();
    EXPECT_EQ(timer.accumulated, 3 * 16666); // paused frames are not counted
    EXPECT_EQ(timer.lastTick - start, 4 * 16666);
}

TEST(GameTimer, RealTime)
{
    CGameTimer timer;
    timer.SetFPS(-5.0); // 0 or less: real time
    EXPECT_EQ(timer.speed, 0.0);
    EXPECT_EQ(timer.lastTick, 0);
    EXPECT_EQ(timer.GetFPS(), 30.0); // nothing measured yet

    timer.Tick();
    int64_t before = timer.lastTick;
    Timing_Sleep(20);
    timer.Tick();
    EXPECT_GE(timer.lastFrame, 20000); // the sleep lasted at least its time
    EXPECT_EQ(timer.lastFrame, timer.lastTick - before);
    EXPECT_DOUBLE_EQ(timer.GetFPS(), 1000000.0 / double(timer.lastFrame));
}

TEST(Timing, SleepOfASecondOrMoreIsNotCutShort)
{
    int64_t before = Timing_GetTime();
    Timing_Sleep(1000);
    EXPECT_GE(Timing_GetTime() - before, 1000000);
}
