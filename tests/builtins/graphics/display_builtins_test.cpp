// The display built-ins that reach the main loop: the Draw-event switch and the device reset
// requested for the next tick.
#include "builtins/builtin_call_support.h"

#include "world/run/main_loop.h"

namespace {

class DisplayBuiltins : public BuiltinTest {};

TEST_F(DisplayBuiltins, DrawEventSwitchAndResetRequest)
{
    const RunGlobals saved = g_RunGlobals;
    g_RunGlobals.drawEvents = true;
    Call("draw_enable_drawevent", {R(0)});
    EXPECT_FALSE(g_RunGlobals.drawEvents) << "the frame step skips the room's drawing";
    Call("draw_enable_drawevent", {R(1)});
    EXPECT_TRUE(g_RunGlobals.drawEvents);
    g_RunTiming.displayResetCountdown = 0;
    Call("display_reset", {R(0), R(1)});
    EXPECT_EQ(g_RunTiming.displayResetCountdown, 1);
    g_RunTiming.displayResetCountdown = 0;
    g_RunGlobals = saved;
}

}  // namespace
