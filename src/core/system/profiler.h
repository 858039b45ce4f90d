// The frame profiler: timing markers around scripts, event code, built-ins and the engine's
// sections, kept as a call tree of calls and microseconds per node, with per-frame figures for
// the remote debugger. Markers are opened and closed only while g_bProfilerActive is set:
// every caller tests it first. The report and packet writers live with the debugger.
#pragma once

#include <cstdint>
#include <string>

// Marker kinds.
constexpr int32_t kProfileBuiltin = 0;   // id: the built-in's index
constexpr int32_t kProfileCode = 1;      // id: the code unit's index
constexpr int32_t kProfileSection = 6;   // id: an engine section below

// Engine sections (kind 6).
enum ProfileSection : int32_t {
    kSectionHandleCollision = 0, kSectionCollisionInstance = 1, kSectionComputeBoundingBox = 2,
    kSectionPreciseCollision = 3, kSectionHandleStep = 4, kSectionInstanceMovement = 5,
    kSectionPhysicsWorldUpdate = 6, kSectionUpdateActiveLists = 7, kSectionHandleAlarm = 8,
    kSectionHandleMouse = 9, kSectionHandleOther = 10, kSectionParticles = 11, kSectionDrawRoom = 12,
    kSectionDrawTheRoom = 13, kSectionGraphicsFlush = 14, kSectionSpriteDraw = 15,
    kSectionSpriteDrawSimple = 16, kSectionSoundTick = 17, kSectionProcessMessages = 18,
    kSectionMainloopProcess = 19, kSectionRoomSpeedSync = 20, kSectionDoAStep = 21,
    kSectionRoundTrip = 22, kSectionProfileCode = 23, kSectionTickDebugger = 24,
    kSectionStartFrame = 25, kSectionEndFrame = 26, kSectionCount = 27,
};
// The section's name without brackets, or null out of range.
const char* Profiler_SectionName(int32_t id);

// A call-tree node; index 0 of the table is the root.
struct ProfilerNode {
    uint32_t key;          // kind << 28 | id; 0 for the root
    int64_t calls;
    int64_t time;          // microseconds, children included
    int32_t firstChild;    // -1 none
    int32_t nextSibling;   // -1 none
    int32_t frameTime;     // microseconds in the current frame
};

struct ProfilerMarker {
    int32_t kind, id, node;
    int64_t start;         // on the corrected clock
};

struct ProfilerState {
    int64_t overhead = 0;
    ProfilerMarker* stack = nullptr;
    int32_t stackCount = 0, stackCapacity = 0;
    ProfilerNode* nodes = nullptr;
    int32_t nodeCount = 0, nodeCapacity = 0;
    bool initialised = false, capturing = false, paused = false, inFrame = false;
    bool perFrameCapture = false;
    bool dumpToFile = false;
    std::string dumpPath;
    int64_t lastDumpTime = 0;
    int32_t dumpInterval = 0;     // seconds
    int32_t frameCount = 0;
    int64_t frameStart = 0;
    int64_t totalFrameTime = 0;
    int64_t wallTime = 0;
    int64_t stepStart = 0, totalStepTime = 0, lastStepTime = 0;
    int32_t currentNode = 0;
    int32_t* capture = nullptr;
    int32_t captureCapacity = 0, captureUsed = 0;
};

extern ProfilerState g_Profiler;
extern bool g_bProfilerActive;
// Writes the text report (installed by the layer that knows code and built-in names); null:
// no report.
extern void (*g_ProfilerDumpHook)();

namespace Profiler {
// dumpPath: the report's file (already placed where it goes) or empty; interval in seconds.
// perFrameCapture: collect every node's figures each frame for the debugger.
void Init(const std::string& dumpPath, int32_t interval, bool perFrameCapture);
// Starts a frame; returns the profiler's own time in the frame that ended (the main loop
// leaves it out of its frame duration).
int64_t FrameStart();
void BeginStep();
void EndStep();
void FrameEnd();
void Begin(int32_t kind, int32_t id);
void End();
void SetPaused(bool paused);
void SetCapture(bool capture);
// The figures start again: counts and times 0, only a fresh root, no open marker.
void Reset();
// The open markers, and closing them down to a count (a run left by an error or a stop).
int32_t Depth();
void EndTo(int32_t depth);
void DumpIfRequested();
void Shutdown();
}  // namespace Profiler

// Opens a marker for the scope while the profiler is active.
struct ProfileScope {
    bool open;
    ProfileScope(int32_t kind, int32_t id) : open(g_bProfilerActive)
    {
        if (open)
            Profiler::Begin(kind, id);
    }
    ~ProfileScope()
    {
        if (open && g_bProfilerActive)
            Profiler::End();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
};

// A section on a path run per instance or per sprite: body() runs inside the section's marker
// while the profiler is active; while it is off the section costs one test of the flag (the
// marker's work lives in a cold copy of the body).
template <typename Body>
__attribute__((noinline, cold)) auto Profile_ColdSection(int32_t id, Body& body) -> decltype(body())
{
    const ProfileScope section(kProfileSection, id);
    return body();
}
template <typename Body>
inline __attribute__((always_inline)) auto Profile_HotSection(int32_t id, Body&& body) -> decltype(body())
{
    if (__builtin_expect(g_bProfilerActive, 0))
        return Profile_ColdSection(id, body);
    return body();
}
