// The gesture settings built-ins of version-2 games: defaults, times kept in whole
// microseconds, and tap counting.
#include <gtest/gtest.h>

#include "builtin_call_support.h"
#include "world/input/gesture.h"
#include "world/gamefile/header.h"

namespace {

// Sets and reads gesture settings by name, and looks into g_GestureSettings where the stored form
// matters. The settings and the header flag are global, so the fixture puts defaults in before
// each test and again after it.
class GestureBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        // Set before the base set-up, so that all of it runs with a version-2 header.
        g_GameHeader.version2 = true;
        g_GestureSettings = {};
        BuiltinTest::SetUp();
    }
    void TearDown() override
    {
        BuiltinTest::TearDown();
        g_GestureSettings = {};
        g_GameHeader.version2 = false;
    }
};

TEST_F(GestureBuiltins, DefaultsTimesAndTapCounting)
{
    EXPECT_DOUBLE_EQ(Real("gesture_get_drag_time", {}), 0.16);
    EXPECT_DOUBLE_EQ(Real("gesture_get_double_tap_time", {}), 0.1);
    EXPECT_DOUBLE_EQ(Real("gesture_get_rotate_time", {}), 0.16);
    EXPECT_FLOAT_EQ(float(Real("gesture_get_rotate_angle", {})), 5.0f);
    Call("gesture_double_tap_time", {R(0.25)});
    EXPECT_DOUBLE_EQ(Real("gesture_get_double_tap_time", {}), 0.25);
    Call("gesture_drag_time", {R(0.0000015)});
    // 0.0000015 seconds is 1.5 microseconds; the fraction is dropped, and the getter turns the
    // stored 1 back into 0.000001 seconds.
    EXPECT_EQ(g_GestureSettings.dragTime, 1) << "truncated to whole microseconds";
    EXPECT_DOUBLE_EQ(Real("gesture_get_drag_time", {}), 0.000001);
    Call("gesture_pinch_angle_away", {R(-30)});
    EXPECT_FLOAT_EQ(float(Real("gesture_get_pinch_angle_away", {})), -30.0f) << "stored unchecked";
    EXPECT_EQ(Real("gesture_get_tap_count", {}), 1);
    Call("gesture_tap_count", {R(0)});
    EXPECT_EQ(Real("gesture_get_tap_count", {}), 0);
    // The number 0 is kept as a plain false, which the getter reports as 0.
    EXPECT_FALSE(g_GestureSettings.tapCount);
}

}  // namespace
