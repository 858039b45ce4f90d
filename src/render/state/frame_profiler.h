// The frame profiler: named, coloured time spans ("markers") inside each frame, opened and
// closed by the main loop, the frame step's phases, clearing and text drawing, and drawn by the
// debug overlay as bars. Fixed arrays: a marker costs two clock reads and allocates nothing.
#pragma once

#include <cstdint>

constexpr int kFrameMarkerCapacity = 1024;

struct FrameMarker {
    int64_t start, end;   // microseconds
    uint32_t colour;      // vertex colour
    const char* name;
};

struct FrameProfilerState {
    FrameMarker markers[kFrameMarkerCapacity];
    int32_t count;
    FrameMarker* open[kFrameMarkerCapacity];
    int32_t depth;
    bool started;
    int64_t frameStart;
    int32_t frameCounter;
    int32_t minFps, maxFps, avgFps;
    float targetFrameTime;   // microseconds the full window width stands for
    float realFps;
    int32_t textureChanges, drawCalls;
};
extern FrameProfilerState g_FrameProfiler;

// Marker colours of the system's own markers.
constexpr uint32_t kMarkerTotal = 0xFF000080, kMarkerGarbage = 0xFF808080, kMarkerInput = 0xFF00FF00,
                   kMarkerUpdate = 0xFF0000FF, kMarkerDraw = 0xFF00FFFF, kMarkerScroll = 0xFF008080,
                   kMarkerTimingWait = 0xFF804040, kMarkerClear = 0xFF808080, kMarkerText = 0x00FFFF00;

void FrameProfiler_StartFrame();
void FrameProfiler_Begin(uint32_t colour, const char* name);
void FrameProfiler_End();
// The statistics back to their start values (start-up and tests).
void FrameProfiler_Reset();
// fps_real: 1,000,000 / the last frame's duration.
float FrameProfiler_RealFps();
// The frame end's bookkeeping: closes the innermost open marker, forgets the rest, and updates
// the frame rate and statistics; answers the frame rate shown (present time included).
int32_t FrameProfiler_EndFrame(int64_t presentTime);
