// The draw-colour, colour-value and shape built-ins as a game calls them; shapes are counted
// on the recording GL table.
#include <gtest/gtest.h>

#include "builtins/registration.h"
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/graphics_frame.h"
#include "render/draw/primitives.h"
#include "render/state/render_state.h"
#include "render/backend/vertex_batch.h"
#include "script/value.h"
#include "sim/path.h"
#include "sim/path_table.h"
#include "vm/calls/builtin_table.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// Calls the drawing built-ins by name through the function table, with real arguments, and
// compares the answer or the vertices that come of it. The colour and alpha tests need only the
// draw state and use this fixture as it is. The shape tests derive from it and start a back end on
// the recorder: they count vertices after a flush, or look into the batch before one. The function
// table and the draw colour belong to the whole process, so SetUp fills the one and resets the
// other before each test.
class DrawBuiltins : public testing::Test {
protected:
    // The table is emptied before it is filled, so entries left by another test do not stay beside
    // the new ones.
    void SetUp() override
    {
        Function_FreeTable();
        InitBSLFunctions();
        GR_ResetDrawColour();
        GR_InitCircleTable();
    }
    void TearDown() override { Function_FreeTable(); }

    // The result starts as real 0, so a built-in that sets nothing reads as 0 and setters can go
    // through here as well. A name not in the table is a failure that does not stop the test, and
    // the call is made only if the lookup gave a function.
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
};

// Red is the low byte and blue the third, so pure blue is 255 * 65536 = 16711680. Hue covers the
// circle in 0 to 255: 85 is a third of it, green, and yellow at 60 degrees gives 42.5, answered as
// 43. A merge amount is not cut to 1: an amount of 2 makes 255 into 510, or 0x1FE, of which the
// low byte 254 stays.
TEST_F(DrawBuiltins, ColourValues)
{
    struct Case {
        const char* name;
        std::initializer_list<double> args;
        double want;
    } cases[] = {
        {"make_colour_rgb", {255, 0, 0}, 255},
        {"make_colour_rgb", {0, 0, 255}, 16711680},
        {"make_color_rgb", {256, 0, 0}, 256},          // spills into green
        {"make_colour_hsv", {0, 255, 255}, 255},
        {"make_colour_hsv", {85, 255, 255}, 65280},
        {"make_colour_hsv", {170, 255, 255}, 16711680},
        {"make_colour_hsv", {0, 0, 128}, 8421504},
        {"make_colour_hsv", {255, 255, 255}, 255},
        {"make_colour_hsv", {300, 255, 255}, 0},       // replaced below by hue 44
        {"colour_get_hue", {65535}, 43},
        {"colour_get_hue", {33023}, 21},
        {"colour_get_saturation", {8421504}, 0},
        {"colour_get_red", {-1}, -1},
        {"colour_get_green", {0x123456}, 0x34},
        {"merge_colour", {255, 16711680, 0.5}, 8388736},
        {"merge_colour", {0, 16777215, 0.5}, 8421504},
        {"merge_colour", {0, 255, 2}, 254},
    };
    for (const Case& c : cases) {
        double want = c.want;
        // Hue 300 has to answer as hue 44, which is 300 - 256: it wraps at a byte and is not cut
        // to 255.
        if (c.args.begin()[0] == 300) want = Real("make_colour_hsv", {44, 255, 255});
        EXPECT_EQ(Real(c.name, c.args), want) << c.name << "(" << c.args.begin()[0] << ", ...)";
    }
}

TEST_F(DrawBuiltins, DrawColourAndAlphaRoundTrip)
{
    EXPECT_EQ(Real("draw_get_colour"), 0.0);
    EXPECT_EQ(Real("draw_get_alpha"), 1.0);
    // 0.5 * 255 is 127.5 and the stored byte is 127, so the value read back is a little under the
    // 0.5 that was set.
    Real("draw_set_alpha", {0.5});
    EXPECT_EQ(Real("draw_get_alpha"), double(127.0f / 255.0f));
    // Bit 24 lies above the three colour bytes and has to be dropped, or it would reach into the
    // alpha kept in the top byte.
    Real("draw_set_colour", {double(0x1FF00FF)});
    EXPECT_EQ(Real("draw_get_colour"), double(0xFF00FF));
    EXPECT_EQ(GR_GetDrawColour() >> 24, 127u) << "the alpha stays";
    for (double a : {2.0, -1.0}) {
        Real("draw_set_alpha", {a});
        EXPECT_EQ(Real("draw_get_alpha"), a > 0 ? 1.0 : 0.0);
    }
    // Every byte survives the trip through the alpha setter.
    for (int b = 0; b < 256; b++) {
        // As 0.5 goes down to 127, a quotient that lands just under b could lose a whole step;
        // this loop shows that no byte does.
        Real("draw_set_alpha", {double(float(b) / 255.0f)});
        ASSERT_EQ(GR_GetDrawColour() >> 24, uint32_t(b));
    }
}

// Shapes as vertex counts, on a back end started on the recording table.
class ShapeCounts : public DrawBuiltins {
protected:
    // The recorder goes in before the back end starts, so the start already talks to it. The flush
    // and the clear then drop what the start left behind, and the captures keep its output off the
    // console.
    void SetUp() override
    {
        DrawBuiltins::SetUp();
        GLRecorder_Install();
        testing::internal::CaptureStdout();
        GR_D3D_Init(nullptr, 64, 64, 0);
        Graphics_Flush();
        testing::internal::GetCapturedStdout();
        GLRecorder_Clear();
    }
    // The reverse order of SetUp: the back end has to be down before the recorder is taken away,
    // since it may still make GL calls while it closes.
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        Graphics_Shutdown();
        GR_D3D_Finish();
        testing::internal::GetCapturedStdout();
        GLRecorder_Uninstall();
        DrawBuiltins::TearDown();
    }
    // Vertices the shape put into the batch.
    static int Count(const char* name, std::initializer_list<double> args)
    {
        // Vertices still waiting from an earlier call are flushed before the counter is cleared,
        // so that they are not counted for this shape.
        Graphics_Flush();
        GLRecorder_Clear();
        Real(name, args);
        Graphics_Flush();
        return int(g_GLRecorder.verticesDrawn);
    }
};

TEST_F(ShapeCounts, PrecisionAndVertexCounts)
{
    // A precision is held within 4 to 64 and goes down to a multiple of four, as 30 to 28.
    for (auto [asked, got] : {std::pair{2, 4}, {30, 28}, {64, 64}, {100, 64}}) {
        Real("draw_set_circle_precision", {double(asked)});
        EXPECT_EQ(GR_GetCirclePrecision(), got) << asked;
    }
    Real("draw_set_circle_precision", {24});
    // At precision 24 a filled circle is 24 triangles of three vertices, 72; its outline is 24
    // sides and the start repeated, 25.
    EXPECT_EQ(Count("draw_circle", {10, 10, 5, 0}), 72);
    EXPECT_EQ(Count("draw_circle", {10, 10, 5, 1}), 25);
    EXPECT_EQ(Count("draw_roundrect", {0, 0, 20, 10, 0}), 30);
    EXPECT_EQ(Count("draw_rectangle", {0, 0, 9, 9, 1}), 9) << "outline strip and four corner points";
    EXPECT_EQ(Count("draw_arrow", {5, 5, 5, 5, 3}), 0);
    EXPECT_EQ(Count("draw_line_width", {5, 5, 5, 5, 3}), 0);
    EXPECT_EQ(Count("draw_healthbar", {0, 0, 99, 9, 0, 0, 255, 65280, 0, 1, 1}), 10) << "back and border only";
    // The same 0.3 means an outline to the triangle and a filled shape to the rectangle, so the
    // two flags are read by different rules. Sharing one conversion between them would change one
    // of these counts.
    EXPECT_EQ(Count("draw_triangle", {0, 0, 5, 0, 0, 5, 0.3}), 4) << "0.3 draws an outline";
    EXPECT_EQ(Count("draw_rectangle", {0, 0, 5, 5, 0.3}), 6) << "0.3 is false for a bool outline";
}

TEST_F(ShapeCounts, FirstRoundRectVertexIsTheCentre)
{
    Graphics_Flush();
    GR_Draw_RoundRect(0, 0, 20, 10, 100, 100, false);
    BatchView b = Graphics_BatchView();
    ASSERT_EQ(b.count, 30);
    const auto* v = reinterpret_cast<const TexturedVertex*>(b.storage);
    // 10.005 and 5.005 are the halves of 20.01 and 10.01, so the far edges lie 0.01 beyond the
    // box; the upper bound of 20.011 below allows for it.
    EXPECT_FLOAT_EQ(v[0].x, 10.005f);
    EXPECT_FLOAT_EQ(v[0].y, 5.005f);
    // Corners larger than the box are cut to it: every point stays inside.
    for (int i = 1; i < 30; i++) {
        EXPECT_GE(v[i].x, -0.001f);
        EXPECT_LE(v[i].x, 20.011f);
    }
    Graphics_ResetBatch();
}

// draw_path: points a quarter of the length apart along the path (one more on a closed path,
// which ends short of its start), moved to start at (x, y) unless absolute.
TEST_F(ShapeCounts, PathsDrawAsOneStripAlongThePath)
{
    Path_Init();
    const int32_t p = Path_Add();
    CPath* path = Path_Get(p);
    path->AddPoint(10, 20, 100);
    path->AddPoint(30, 20, 100);   // closed: length 40, 10 points, one more for the loop
    Graphics_Flush();
    Real("draw_path", {double(p), 100, 200, 0});
    BatchView b = Graphics_BatchView();
    ASSERT_EQ(b.count, 11);
    EXPECT_EQ(b.kind, kPrimLineStrip);
    const auto* v = reinterpret_cast<const ColourVertex*>(b.storage);
    EXPECT_FLOAT_EQ(v[0].x, 100);
    EXPECT_FLOAT_EQ(v[0].y, 200);
    // The path runs 20 out and 20 back. Vertex 5 is 18.18 along, still going out, at x 118.18;
    // vertex 10 is 36.36 along, on the way back, at x 103.64.
    EXPECT_NEAR(v[5].x, 100 + 40 * 5.0 / 11, 1e-3);
    EXPECT_NEAR(v[10].x, 100 + 40 * (1 - 10.0 / 11), 1e-3) << "the last vertex lies at 10/11 of the way";
    Graphics_ResetBatch();

    Real("draw_path", {double(p), 100, 200, 1});
    b = Graphics_BatchView();
    ASSERT_EQ(b.count, 11);
    EXPECT_FLOAT_EQ(reinterpret_cast<const ColourVertex*>(b.storage)[0].x, 10) << "absolute: where it lies";
    Graphics_ResetBatch();

    path->ChangePoint(1, 11, 20, 100);   // length 2: rounds to no points
    EXPECT_EQ(Count("draw_path", {double(p), 0, 0, 1}), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Count("draw_path", {double(p + 1), 0, 0, 1}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Trying to drawn non-existing path."), std::string::npos);
    Path_Free();
}

}  // namespace
