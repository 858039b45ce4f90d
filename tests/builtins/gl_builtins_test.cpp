// Drawing built-ins called by name through the built-in table between Start_Frame and
// End_Frame on a real context, read back with draw_getpixel.
#include "render/gl_support.h"

#include "builtins/registration.h"
#include "platform/window/x11_window.h"
#include "render/backend/device.h"
#include "render/state/graphics_frame.h"
#include "render/draw/primitives.h"
#include "render/state/render_state.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "world/run/main_loop.h"

#include <initializer_list>
#include <vector>

namespace {

// Opens a real window and graphics device, fills the built-in table and runs drawing functions by
// name, judging them by the pixels read back. Set-up goes from window to device to table, and
// teardown runs the other way, since the device needs its window. Drawing must lie between
// Start_Frame and End_Frame.
class FrameBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        HoldDisplay();
        GameWindowConfig config;
        config.title = "frame builtins";
        OpenDisplayAndCreateWindow(96, 64, config);
        testing::internal::CaptureStdout();
        // The result is only recorded here and asserted in the test. Output is captured around it
        // to keep the device's messages out of the test log.
        ok = GR_D3D_Init(nullptr, 96, 64, 0);
        testing::internal::GetCapturedStdout();
        // Emptied first, so that registration does not add to entries left by an earlier test.
        Function_FreeTable();
        InitBSLFunctions();
        GR_ResetDrawColour();
        RoomChangeRequest = -1;
    }
    void TearDown() override
    {
        Function_FreeTable();
        testing::internal::CaptureStdout();
        Graphics_Shutdown();
        GR_D3D_Finish();
        testing::internal::GetCapturedStdout();
        DestroyGameWindow();
    }
    // Finds the function's index by name, fetches its pointer and calls it without any instance.
    // An unknown name fails the expectation and yields 0, and the argument count is not compared
    // with the registered one.
    static double Real(const char* name, std::initializer_list<double> values = {})
    {
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        BuiltinFn fn = nullptr;
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        std::vector<ScriptValue> args(values.size());
        size_t i = 0;
        for (double v : values) SetReal(args[i++], v);
        ScriptValue result;
        SetReal(result, 0);
        if (fn) fn(&result, nullptr, nullptr, int(args.size()), args.data());
        return result.real;
    }
    bool ok = false;
};

TEST_F(FrameBuiltins, DrawAndReadBackInsideAFrame)
{
    ASSERT_TRUE(ok);
    ASSERT_EQ(Start_Frame(), 1);
    Real("draw_clear", {0x00FF00});
    EXPECT_EQ(Real("draw_getpixel", {50, 50}), 0x00FF00);
    Real("draw_set_colour", {255});
    Real("draw_rectangle", {10, 10, 19, 19, 0});
    Real("draw_set_colour", {0xFF0000});
    Real("draw_triangle", {40, 10, 60, 10, 40, 30, 0});
    // (15,15) lies inside the rectangle, (20,20) is one pixel past its corner at (19,19) and keeps
    // the clear colour, and (42,12) is just inside the triangle's right-angled corner at (40,10).
    EXPECT_EQ(Real("draw_getpixel", {15, 15}), 255);
    EXPECT_EQ(Real("draw_getpixel", {20, 20}), 0x00FF00);
    EXPECT_EQ(Real("draw_getpixel", {42, 12}), 0xFF0000);
    // draw_clear_alpha keeps the alpha byte the ext read shows; draw_getpixel drops it.
    Real("draw_clear_alpha", {0x0000FF, 0});
    double ext = Real("draw_getpixel_ext", {5, 5});
    // The mask removes the top byte, so this compares the colour alone.
    EXPECT_EQ(uint32_t(ext) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(Real("draw_getpixel", {5, 5}), 0x0000FF);
    Real("draw_set_blend_mode", {1});
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_DestBlend), 2u);
    Real("draw_set_blend_mode", {0});
    ASSERT_EQ(End_Frame(true), 1);
    EXPECT_TRUE(g_Device.presentThisFrame);
}

}  // namespace
