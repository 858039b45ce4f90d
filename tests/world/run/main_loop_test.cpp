// Frame pacing: the wait that fills a frame up to its rate.
#include <gtest/gtest.h>

#include "core/system/timing.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop.h"

namespace {

struct WaitCase {
    int32_t rate;
    int64_t elapsed;
    int64_t wait;
};

TEST(FramePacing, TheWaitFillsTheFrame)
{
    const WaitCase cases[] = {
        {30, 10000, 23333},     // 1,000,000 / 30 - 10,000
        {60, 0, 16666},
        {60, 20000, 0},         // a step longer than the frame: no wait
        {30, -2000000, 1000000},  // never more than a second
        {0, 0, 1000000},        // a rate below 1 counts as 1
    };
    g_GameHeader.version2 = false;
    for (const WaitCase& c : cases)
        EXPECT_EQ(Run_FrameWait(c.rate, c.elapsed), c.wait) << c.rate << " " << c.elapsed;
}

TEST(FramePacing, VersionTwoGamesWaitOnlyWithAGameSpeed)
{
    g_GameHeader.version2 = true;
    g_GameTimer.SetFPS(0);
    EXPECT_EQ(Run_FrameWait(60, 0), 0);
    EXPECT_EQ(Run_TargetRate(), 60);
    g_GameTimer.SetFPS(50);
    EXPECT_EQ(Run_TargetRate(), 50);
    EXPECT_EQ(Run_FrameWait(50, 5000), 15000);
    g_GameTimer.SetFPS(0);
    g_GameHeader.version2 = false;
}

}  // namespace
