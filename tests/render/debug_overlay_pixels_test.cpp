// The debug overlay's timing bars on Mesa under the virtual display: a marker's bar spans its
// share of the target frame time, with white quarter marks.
#include "gl_support.h"

#include "assets/text.h"
#include "render/backend_states.h"
#include "render/debug_overlay.h"
#include "render/frame_profiler.h"
#include "render/vertex_batch.h"
#include "render/window_mapping.h"

namespace {

using OverlayPixels = GLWindow;

TEST_F(OverlayPixels, ADrawMarkerOfAQuarterFrameFillsAQuarterOfRow15)
{
    ASSERT_TRUE(opened);
    PixelProjection(width, height);
    GR_Window_SetSize(width, height);
    ClearTo(0xFF000000);
    FrameProfilerState& p = g_FrameProfiler;
    FrameProfiler_Reset();
    p.count = 1;
    p.frameStart = 0;
    // Half of a quarter of the target time: an eighth of the width.
    p.markers[0] = {0, int64_t(p.targetFrameTime / 8), kMarkerDraw, "Draw"};
    DebugOverlay_DrawTimingBars();
    Graphics_Flush();
    const int quarter = width / 4;
    EXPECT_TRUE(Near(Pixel(quarter / 2 - 3, 15), Rgba{255, 255, 0, 255})) << "inside the Draw bar";
    EXPECT_TRUE(Near(Pixel(quarter / 2 + 3, 15), Rgba{0, 0, 0, 255})) << "past the bar's end";
    EXPECT_TRUE(Near(Pixel(quarter / 2 + 3, 5), Rgba{0, 0, 0, 255})) << "above the bars";
    // A one-pixel line on a pixel edge lands on either side of it.
    const Rgba white{255, 255, 255, 255};
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE(Near(Pixel(k * quarter, 15), white) || Near(Pixel(k * quarter - 1, 15), white)) << "quarter mark " << k;
}

// The back end's clear and text drawing each leave one closed marker of their own in the frame.
TEST_F(OverlayPixels, ClearAndTextDrawingAreTimedAsMarkers)
{
    ASSERT_TRUE(opened);
    PixelProjection(width, height);
    FrameProfiler_Reset();
    FrameProfiler_StartFrame();
    Graphics_Clear(0xFF000000, 1.0f, 0, 1);
    GR_Text_Draw(0, 0, "a", -1, -1);
    const FrameProfilerState& p = g_FrameProfiler;
    ASSERT_EQ(p.count, 3) << "Total, Clear and Text";
    EXPECT_STREQ(p.markers[1].name, "Clear");
    EXPECT_EQ(p.markers[1].colour, kMarkerClear);
    EXPECT_STREQ(p.markers[2].name, "Text");
    EXPECT_EQ(p.markers[2].colour, kMarkerText);
    EXPECT_EQ(p.depth, 1) << "only Total is still open";
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(p.markers[i].end, p.markers[i].start);
    FrameProfiler_EndFrame(0);
}

} // namespace
