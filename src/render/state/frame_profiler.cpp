// The frame profiler's markers and frame-rate statistics.
#include "render/state/frame_profiler.h"

#include <algorithm>
#include <climits>

#include "core/system/clock.h"

// Records nested time spans for a frame and turns the outermost one into a frame rate. Begin
// appends to a flat array and pushes a pointer to the new marker on the open stack, and End stamps
// whatever is on top, so calls have to nest. Marker 0 is the "Total" span that StartFrame opens,
// and EndFrame measures it.
FrameProfilerState g_FrameProfiler = {{}, 0, {}, 0, false, 0, 0, INT_MAX, INT_MIN, 30, 66666.664f, 0.0f, 0, 0};

void FrameProfiler_Reset()
{
    FrameProfilerState& p = g_FrameProfiler;
    p.count = 0;
    p.depth = 0;
    p.started = false;
    p.frameCounter = 0;
    p.minFps = INT_MAX;
    p.maxFps = INT_MIN;
    p.avgFps = 30;
    p.targetFrameTime = 66666.664f;
    p.realFps = 0.0f;
}

void FrameProfiler_StartFrame()
{
    FrameProfilerState& p = g_FrameProfiler;
    p.depth = 0;
    // Set before the Begin call below, which would otherwise see no started frame and call back
    // here without end.
    p.started = true;
    p.frameStart = Timing_GetTime();
    p.count = 0;
    p.textureChanges = 0;
    p.drawCalls = 0;
    FrameProfiler_Begin(kMarkerTotal, "Total");
}

void FrameProfiler_Begin(uint32_t colour, const char* name)
{
    FrameProfilerState& p = g_FrameProfiler;
    if (!p.started)
        FrameProfiler_StartFrame();
    if (p.count >= kFrameMarkerCapacity)
        return;
    FrameMarker& m = p.markers[p.count++];
    p.open[p.depth++] = &m;
    m.start = Timing_GetTime();
    m.end = m.start;
    m.colour = colour;
    m.name = name;
}

void FrameProfiler_End()
{
    FrameProfilerState& p = g_FrameProfiler;
    if (p.depth > 0)
        p.open[--p.depth]->end = Timing_GetTime();
}

float FrameProfiler_RealFps() { return g_FrameProfiler.realFps; }

int32_t FrameProfiler_EndFrame(int64_t presentTime)
{
    FrameProfilerState& p = g_FrameProfiler;
    if (!p.started)
        FrameProfiler_StartFrame();
    FrameProfiler_End();
    p.depth = 0;
    // A span of 15,000 plus 1,000 of present time gives 62 fps, while realFps leaves the present
    // out and gets about 66.7. If a nested marker was still open, Total has its end equal to its
    // start and d is 0.
    const int64_t d = p.markers[0].end - p.markers[0].start;
    const int64_t withPresent = d + presentTime;
    const int32_t fps = withPresent > 0 ? int32_t(1000000.0f / float(withPresent)) : 0;
    p.realFps = d > 0 ? 1000000.0f / float(d) : 0.0f;
    // The first 101 frames stay out of the statistics.
    if (p.frameCounter >= 101) {
        p.minFps = std::min(p.minFps, fps);
        p.maxFps = std::max(p.maxFps, fps);
        p.avgFps = (p.avgFps + fps) / 2;
    }
    ++p.frameCounter;
    return fps;
}
