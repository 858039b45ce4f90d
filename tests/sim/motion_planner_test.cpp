// The planners' pieces that need no room: the potential settings' floor of 1, directions and
// angle differences, and the recorded route, whose running lengths and final path must equal
// those of adding the same points to a path one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/motion/motion_planner.h"
#include "sim/path.h"

namespace {

// Each setting is floored on its own, so a row may mix values that change with values that stay,
// and onSpot must come back as it was given.
TEST(MotionPlanner, SettingsBelowOneAreStoredAsOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float maxRotation, rotateStep, ahead;
        bool onSpot;
        float storedRotation, storedStep, storedAhead;
    };
    // The last row matters for how the floor is written: a comparison with NaN is false, so the
    // NaN must still end up as 1 and not slip through as a value that was not found to be below 1.
    const Case cases[] = {
        {0.5f, -2, 0, false, 1, 1, 1},
        {45, 5, 2.5f, true, 45, 5, 2.5f},
        {1, 1, 1, false, 1, 1, 1},
        {nan, nan, nan, true, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Motion_PotentialSettings(c.maxRotation, c.rotateStep, c.ahead, c.onSpot);
        const PotentialSettings& s = Motion_GetPotentialSettings();
        EXPECT_EQ(s.maxRotation, c.storedRotation) << c.maxRotation;
        EXPECT_EQ(s.rotateStep, c.storedStep) << c.rotateStep;
        EXPECT_EQ(s.aheadFactor, c.storedAhead) << c.ahead;
        EXPECT_EQ(s.onSpot, c.onSpot);
    }
    // The settings outlive a call and are shared by whatever reads them next, so the test ends by
    // resetting them. The loop leaves 1, 1, 1 behind, which makes the return to 30, 10 and 3
    // visible.
    Motion_ResetPotentialSettings();
    const PotentialSettings& s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 30);
    EXPECT_EQ(s.rotateStep, 10);
    EXPECT_EQ(s.aheadFactor, 3);
    EXPECT_TRUE(s.onSpot);
}

TEST(MotionPlanner, DirectionsCountCounterClockwiseWithYDown)
{
    struct Case {
        double dx, dy;
        float direction;
    };
    // With y growing downwards a negative dy points up: (5, 5) is right and down, hence 315 and
    // not 45. No movement at all gives 0, and a dx as small as -1e-30 must still count as pointing
    // left.
    const Case cases[] = {
        {0, -5, 90}, {0, 5, 270}, {0, 0, 0}, {5, 0, 0}, {-5, 0, 180}, {5, -5, 45}, {5, 5, 315},
        {-5, 5, 225}, {-5, -5, 135}, {-1e-30, 0, 180}, {1, -1e30, 90},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Motion_Direction(c.dx, c.dy), c.direction, 1e-4) << c.dx << ", " << c.dy;
    struct Difference {
        double a, b, difference;
    };
    // The result is the shorter way round, from 0 to 180, whichever angle comes first: 350 and 10
    // lie 340 apart one way and 20 the other. Angles outside 0 to 360 wrap, so -30 and 330 are the
    // same direction.
    const Difference differences[] = {
        {350, 10, 20}, {10, 350, 20}, {-30, 330, 0}, {720, 180, 180}, {-170, 170, 20}, {90, 270, 180}, {1e9, 1e9 + 40, 40},
    };
    for (const Difference& d : differences)
        EXPECT_NEAR(Motion_AngleDifference(d.a, d.b), d.difference, 1e-6) << d.a << ", " << d.b;
}

TEST(MotionPlanner, RecordedRoutesEqualPointByPointPaths)
{
    // The repeated point adds a step of length zero, and the last point returns to the first.
    // Sizes from 1e-7 to 123456.7 make rounding visible, so the exact comparisons below hold only
    // if both sides add up the lengths in the same way.
    const PathPoint points[] = {{0.1f, 0.2f, 100}, {3.3f, 7.7f, 100}, {3.3f, 7.7f, 100}, {-12.25f, 1e4f, 100},
                                {1e-7f, 3.0f, 100}, {123456.7f, -0.3f, 100}, {0.1f, 0.2f, 100}};
    MotionRoute route;
    CPath byPoint;
    // The route is expected to write an open path, so the path it is compared with must be open
    // too.
    byPoint.SetClosed(false);
    for (const PathPoint& p : points) {
        route.Add(p.x, p.y);
        byPoint.AddPoint(p.x, p.y, 100);
        // The length a potential path reads after each step.
        EXPECT_EQ(route.length, byPoint.GetLength()) << route.points.size();
    }
    CPath written;
    // The target starts with a point of its own and kind 1, so the checks below show that WriteTo
    // replaces what the path held and does not append to it.
    written.AddPoint(5, 5, 5);
    written.SetKind(1);
    route.WriteTo(&written);
    EXPECT_EQ(written.GetKind(), 0);
    EXPECT_FALSE(written.GetClosed());
    // The sizes are asserted first because the loop indexes both lists by the size of one.
    ASSERT_EQ(written.GetCount(), byPoint.GetCount());
    ASSERT_EQ(written.Computed().size(), byPoint.Computed().size());
    for (size_t i = 0; i < byPoint.Computed().size(); ++i) {
        const PathComputedPoint& a = written.Computed()[i];
        const PathComputedPoint& b = byPoint.Computed()[i];
        EXPECT_EQ(a.x, b.x) << i;
        EXPECT_EQ(a.y, b.y) << i;
        EXPECT_EQ(a.speed, b.speed) << i;
        EXPECT_EQ(a.distance, b.distance) << i;
    }
    EXPECT_EQ(written.GetLength(), byPoint.GetLength());
    EXPECT_EQ(written.GetTime(), byPoint.GetTime());
}

}  // namespace
