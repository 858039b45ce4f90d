// The frame profiler's markers and statistics and the debug overlay's text, bars and panel
// clicks, on the recording back end.
#include "render/recorded_support.h"

#include "platform/system/command_line.h"
#include "render/state/debug_overlay.h"
#include "render/state/frame_profiler.h"
#include "render/backend/vertex_batch.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

using Overlay = RecordedBackend;

// Copies the pending batch out. For another vertex format the copy is skipped and the vertices
// stay value-initialised, so the size is still the batch's count.
std::vector<TexturedVertex> TexturedBatch()
{
    const BatchView b = Graphics_BatchView();
    std::vector<TexturedVertex> out(size_t(b.count));
    if (b.format == kFormatTextured && b.count > 0)
        std::memcpy(out.data(), b.storage, size_t(b.count) * sizeof(TexturedVertex));
    return out;
}

// Closes the current frame as if its "Total" marker lasted `micros`.
int32_t EndFrameLasting(int64_t micros)
{
    FrameProfiler_StartFrame();
    FrameProfiler_End();
    // The measured times are replaced so that the rate follows from micros alone: 1000000 / 16667
    // is 59.998, returned as 59. The marker is already closed by End, so EndFrame does not write
    // over its end time.
    g_FrameProfiler.markers[0].start = 1000;
    g_FrameProfiler.markers[0].end = 1000 + micros;
    return FrameProfiler_EndFrame(0);
}

TEST(FrameProfiler, AFrameKeepsAtMost1024MarkersTotalIncluded)
{
    FrameProfiler_Reset();
    static const char* names[1030];
    FrameProfiler_StartFrame();
    for (int i = 0; i < 1030; ++i) {
        // Each name is just a unique address, compared as a pointer and not read as text. The
        // array is static because the global markers keep these pointers after the test.
        names[i] = reinterpret_cast<const char*>(&names[i]);
        FrameProfiler_Begin(0xFF0000FF, names[i]);
    }
    const FrameProfilerState& p = g_FrameProfiler;
    // "Total" takes slot 0, which leaves 1023 for the 1030 begun here: names[0] to names[1022] are
    // kept and the last seven are dropped.
    ASSERT_EQ(p.count, 1024);
    EXPECT_STREQ(p.markers[0].name, "Total");
    EXPECT_EQ(p.markers[1].name, names[0]);
    EXPECT_EQ(p.markers[1023].name, names[1022]);
    // Unbalanced markers: the frame end closes one and forgets the rest.
    FrameProfiler_EndFrame(0);
    EXPECT_EQ(p.depth, 0);
    FrameProfiler_End();
    EXPECT_EQ(p.depth, 0) << "an End without an open marker does nothing";
}

TEST(FrameProfiler, FrameRateAndStatisticsAfterTheFirst101Frames)
{
    FrameProfiler_Reset();
    EXPECT_EQ(EndFrameLasting(16667), 59);
    EXPECT_NEAR(FrameProfiler_RealFps(), 59.998f, 0.01f);
    for (int i = 1; i < 101; ++i)
        EndFrameLasting(20000);
    // 101 frames have ended and the statistics still hold their starting values. The next one, at
    // 1000000 / 20000 = 50, sets both extremes and moves the average to (30 + 50) / 2 = 40.
    EXPECT_EQ(g_FrameProfiler.minFps, INT_MAX);
    EXPECT_EQ(g_FrameProfiler.maxFps, INT_MIN);
    EXPECT_EQ(g_FrameProfiler.avgFps, 30);
    EXPECT_EQ(EndFrameLasting(20000), 50);
    EXPECT_EQ(g_FrameProfiler.minFps, 50);
    EXPECT_EQ(g_FrameProfiler.maxFps, 50);
    EXPECT_EQ(g_FrameProfiler.avgFps, 40);
}

TEST_F(Overlay, TabsMoveThePenToTheNextMultipleOf64)
{
    ASSERT_TRUE(Start());
    // A pen already on a multiple of 64 stays there: a tab at 64 leaves b at 64, and of two tabs
    // from 1 the second adds nothing.
    struct Case {
        const char* text;
        float x;
        float bLeft;
    } cases[] = {{"a\tb", 10, 64}, {"\tb", 64, 64}, {"\t\tb", 1, 64}, {"a \tb", 30, 64}};
    for (const Case& c : cases) {
        Graphics_ResetBatch();
        const float width = DebugOverlay_DrawText(c.x, 3, 1, 1, 0xFFFFFFFF, c.text, 100);
        const std::vector<TexturedVertex> v = TexturedBatch();
        ASSERT_GE(v.size(), 6u) << c.text;
        // The last six vertices are b's. The first of them lies on its left edge and the second on
        // its right, where the pen ends, so the width is that edge less the start.
        EXPECT_FLOAT_EQ(v[v.size() - 6].x, c.bLeft) << c.text;
        EXPECT_FLOAT_EQ(width, v[v.size() - 5].x - float(int(c.x))) << c.text;
        // Tabs and spaces leave no vertices behind.
        const size_t glyphs = std::strchr(c.text, 'a') ? 2 : 1;
        EXPECT_EQ(v.size(), glyphs * 6) << c.text;
    }
    // The second argument limits the characters measured, so one character of "ab" is as wide as
    // the whole of "a".
    EXPECT_EQ(DebugOverlay_TextWidth("ab", 1), DebugOverlay_TextWidth("a", 100));
}

TEST_F(Overlay, FrameRateLineAndBarsDrawWithTheBarsFlagOnly)
{
    ASSERT_TRUE(Start());
    const int saved = g_CommandLine.debugLevel;
    g_CommandLine.debugLevel = 0;
    Graphics_ResetBatch();
    FrameProfiler_StartFrame();
    DebugOverlay_EndFrame();
    EXPECT_EQ(Graphics_BatchView().count, 0);
    g_CommandLine.debugLevel = kOverlayBars;
    FrameProfiler_StartFrame();
    DebugOverlay_EndFrame();
    EXPECT_NE(std::strstr(DebugOverlay_LastFpsLine(), "fps\t\t("), nullptr) << DebugOverlay_LastFpsLine();
    EXPECT_FALSE(g_FrameProfiler.started);
    g_CommandLine.debugLevel = saved;
}

TEST(DebugOverlayPanel, HiddenSequencesOpenThePanelAndCloseHidesIt)
{
    const int saved = g_CommandLine.debugLevel;
    int& f = DebugOverlay_Flags();
    f = 0;
    const int w = 640, h = 480;
    // The window is treated as 10 x 10 cells of 64 x 48 pixels and clicked at a cell's centre:
    // cell (9, 0) is (608, 24).
    auto cell = [&](int cx, int cy) { DebugOverlay_Click(cx * 64 + 32, cy * 48 + 24, w, h); };
    // A wrong click restarts the sequence; clicks outside the window change nothing.
    const int a[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 9}, {5, 5}};
    // A right first step and a wrong second one; all seven steps are needed again after them.
    cell(0, 0);
    cell(5, 5);
    for (const auto& s : a) {
        EXPECT_EQ(f & kOverlayPanel, 0);
        cell(s[0], s[1]);
        DebugOverlay_Click(-5, 700, w, h);
    }
    EXPECT_EQ(f & kOverlayPanel, int(kOverlayPanel));
    // The second sequence is entered with the panel already open and adds the switches to it.
    const int b[8][2] = {{0, 9}, {9, 9}, {9, 0}, {0, 0}, {5, 5}, {0, 0}, {9, 9}, {5, 5}};
    for (const auto& s : b)
        cell(s[0], s[1]);
    EXPECT_EQ(f & kOverlaySwitches, int(kOverlaySwitches));
    DebugOverlay_Click(20, 15, w, h);   // "FPS : ON/OFF"
    EXPECT_EQ(f & kOverlayBars, int(kOverlayBars));
    DebugOverlay_Click(20, 35, w, h);   // "AUDIO : ON/OFF"
    EXPECT_EQ(f & kOverlayAudio, int(kOverlayAudio));
    DebugOverlay_Click(w - 50, 88, w, h);   // "CLOSE"
    EXPECT_EQ(f & (kOverlayPanel | kOverlaySwitches), 0);
    // Closing hides the panel but keeps what was switched on in it.
    EXPECT_EQ(f & (kOverlayBars | kOverlayAudio), int(kOverlayBars | kOverlayAudio));
    g_CommandLine.debugLevel = saved;
}

} // namespace
