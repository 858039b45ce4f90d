// The debug overlay's timing bars on Mesa under the virtual display: a marker's bar spans its
// share of the target frame time, with white quarter marks.
#include "render/gl_support.h"

#include "render/backend/backend_states.h"
#include "render/state/debug_overlay.h"
#include "render/state/frame_profiler.h"
#include "render/backend/vertex_batch.h"
#include "render/state/window_mapping.h"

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

} // namespace
