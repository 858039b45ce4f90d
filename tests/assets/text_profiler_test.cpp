// The frame profiler's markers of the back end's clear and of text drawing, on Mesa under the
// virtual display.
#include "render/gl_support.h"

#include "assets/text.h"
#include "render/backend/backend_states.h"
#include "render/state/frame_profiler.h"

namespace {

using OverlayPixels = GLWindow;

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
