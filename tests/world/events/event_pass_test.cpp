// The timeline pass: which moments run on each step for positive, negative and zero speeds,
// looping, and a moment that moves the position itself. The timeline here is a table of
// moment times behind the pass's timeline link; each moment run is recorded.
#include "world/instance_support.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/events/event_pass.h"
#include "world/instances/instance.h"
#include "world/events/perform_event.h"

namespace {

std::vector<int32_t> s_times;        // the moments' steps, ascending
std::vector<int32_t> s_ran;          // moments run since the last check
CInstance* s_instance = nullptr;
float s_jumpTo = -1;                 // a moment that sets the position to this (when >= 0)

intptr_t MomentEntry(int32_t, int32_t moment)
{
    s_ran.push_back(moment);
    if (s_jumpTo >= 0)
        s_instance->i_timelineposition = s_jumpTo;
    return 0;   // nothing to run: the pass only has to choose the moments
}
int32_t MomentTime(int32_t, int32_t moment) { return s_times[size_t(moment)]; }
int32_t MomentCount(int32_t) { return int32_t(s_times.size()); }
int32_t FirstAtOrAfter(int32_t, float position)
{
    int32_t i = 0;
    while (i < int32_t(s_times.size()) && float(s_times[size_t(i)]) < position)
        ++i;
    return i;
}
int32_t LastAtOrBefore(int32_t, float position)
{
    int32_t i = int32_t(s_times.size()) - 1;
    while (i >= 0 && float(s_times[size_t(i)]) > position)
        --i;
    return i;
}

class TimeLinePass : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_TimeLineLink = {MomentEntry, MomentTime, MomentCount, FirstAtOrAfter, LastAtOrBefore};
        s_times = {0, 10, 20};
        s_ran.clear();
        s_jumpTo = -1;
        s_instance = NewInstance(NewObject());
        s_instance->i_timelineindex = 0;
        s_instance->i_timelinerunning = true;
    }
    void TearDown() override
    {
        g_TimeLineLink = {};
        WorldTest::TearDown();
    }

    // Runs one pass; answers the moments it ran.
    std::vector<int32_t> Step()
    {
        s_ran.clear();
        TimeLine_UpdateInstances();
        return s_ran;
    }
};

using Moments = std::vector<int32_t>;

TEST_F(TimeLinePass, ForwardWithLoopRunsEachMomentOnceARound)
{
    s_instance->i_timelinespeed = 1;
    s_instance->i_timelineloop = true;
    std::vector<Moments> ran;
    for (int step = 0; step < 23; ++step)
        ran.push_back(Step());
    EXPECT_EQ(ran[0], Moments{0});
    EXPECT_EQ(ran[10], Moments{1});
    EXPECT_EQ(ran[20], Moments{2});
    // Past the last moment the position wraps to 0 and the first moment runs again.
    EXPECT_EQ(ran[21], Moments{0});
    for (int step : {1, 9, 11, 19, 22})
        EXPECT_TRUE(ran[size_t(step)].empty()) << step;
}

TEST_F(TimeLinePass, BackwardWithoutLoopNeverRunsTheMomentAtItsTarget)
{
    s_instance->i_timelinespeed = -10;
    s_instance->i_timelineposition = 20;
    EXPECT_EQ(Step(), Moments{2});
    EXPECT_EQ(Step(), Moments{1});
    EXPECT_EQ(Step(), Moments{});
    EXPECT_FLOAT_EQ(s_instance->i_timelineposition, -10);
}

TEST_F(TimeLinePass, AMomentThatMovesThePositionKeepsIt)
{
    s_instance->i_timelinespeed = 1;
    s_jumpTo = 15;
    EXPECT_EQ(Step(), Moments{0});
    EXPECT_FLOAT_EQ(s_instance->i_timelineposition, 15);
    EXPECT_FLOAT_EQ(s_instance->i_timelinepositionprevious, 0);
}

TEST_F(TimeLinePass, AtSpeedZeroTheMomentsJumpedOverRun)
{
    s_instance->i_timelinespeed = 0;
    s_instance->i_timelinepositionprevious = 0;
    s_instance->i_timelineposition = 15;
    EXPECT_EQ(Step(), (Moments{0, 1}));
    EXPECT_EQ(Step(), Moments{});
}

TEST_F(TimeLinePass, StoppedAndNewInstancesTakeNoPart)
{
    s_instance->i_timelinerunning = false;
    EXPECT_EQ(Step(), Moments{});
    s_instance->i_timelinerunning = true;
    s_instance->i_creationstamp = EventPassCounter + 1;
    EXPECT_EQ(Step(), Moments{});
}

}  // namespace
