// The profiler's markers, call tree and frame figures.
#include "core/system/profiler.h"

#include <cstdlib>
#include <cstring>

#include "core/system/call_hooks.h"
#include "core/system/clock.h"
#include "core/memory/memory.h"

ProfilerState g_Profiler;
bool g_bProfilerActive = false;
uint32_t g_CallHooks = 0;
void (*g_ProfilerDumpHook)() = nullptr;

namespace {

// The one place the markers' switch changes, with its bit of the calls' hooks.
void SetActive(bool active)
{
    g_bProfilerActive = active;
    CallHooks_Set(kCallHookProfiler, active);
}

constexpr int32_t kFirstNodes = 128;
constexpr int32_t kStackStep = 10;
constexpr int32_t kFirstCaptureWords = 32768;
constexpr int64_t kSecond = 1000000;

const char* const kSectionNames[kSectionCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame",
};

// Time with the cost of opening markers taken out. FrameStart zeroes the overhead, so two
// corrected readings compare only within one frame.
inline int64_t Corrected() { return Timing_GetTime() - g_Profiler.overhead; }

template <typename T>
T* Grow(T* block, int32_t count)
{
    return static_cast<T*>(MemoryManager::ReallocOrEnd(block, sizeof(T) * size_t(count), __FILE__, __LINE__));
}

// Drops the whole tree but keeps its memory. The marker stack must be emptied with it, because
// open markers hold indices of nodes that no longer exist.
void FreshRoot()
{
    ProfilerState& p = g_Profiler;
    if (p.nodeCapacity < kFirstNodes) {
        p.nodes = Grow(p.nodes, kFirstNodes);
        p.nodeCapacity = kFirstNodes;
    }
    p.nodes[0] = ProfilerNode{0, 0, 0, -1, -1, 0};
    p.nodeCount = 1;
    p.currentNode = 0;
    p.stackCount = 0;
}

// The child of the current node with this kind and id, made when missing.
int32_t FindNode(int32_t kind, int32_t id)
{
    ProfilerState& p = g_Profiler;
    // Kind in the top 4 bits, id in the lower 28: section 21 (kind 6) gives 0x60000015. Built-in 0
    // shares key 0 with the root, which does no harm because the search covers only children.
    const uint32_t key = uint32_t(kind) << 28 | (uint32_t(id) & 0x0FFFFFFFu);
    int32_t last = -1;
    for (int32_t c = p.nodes[p.currentNode].firstChild; c >= 0; c = p.nodes[c].nextSibling) {
        if (p.nodes[c].key == key)
            return c;
        last = c;
    }
    // Doubles the table while one slot is still free: at 128 slots, when the count reaches 127.
    // Growing may move the block, so nodes are linked by index and no node pointer may be held
    // across this call.
    if (p.nodeCount >= p.nodeCapacity - 1) {
        p.nodeCapacity *= 2;
        p.nodes = Grow(p.nodes, p.nodeCapacity);
    }
    const int32_t n = p.nodeCount++;
    p.nodes[n] = ProfilerNode{key, 0, 0, -1, -1, 0};
    // New nodes go to the end of the sibling list, so children stay in the order they were first
    // entered.
    if (last < 0)
        p.nodes[p.currentNode].firstChild = n;
    else
        p.nodes[last].nextSibling = n;
    return n;
}

// Does not check the capacity; FrameEnd reserves the frame's words before the first call.
void Append(int32_t word)
{
    g_Profiler.capture[g_Profiler.captureUsed++] = word;
}

}  // namespace

const char* Profiler_SectionName(int32_t id)
{
    return id >= 0 && id < kSectionCount ? kSectionNames[id] : nullptr;
}

namespace Profiler {

void Init(const std::string& dumpPath, int32_t interval, bool perFrameCapture)
{
    // Frees the buffers of an earlier Init, whose pointers the assignment below would otherwise
    // lose.
    Shutdown();
    ProfilerState& p = g_Profiler;
    p = ProfilerState{};
    p.stack = Grow<ProfilerMarker>(nullptr, kStackStep);
    p.stackCapacity = kStackStep;
    FreshRoot();
    p.capture = Grow<int32_t>(nullptr, kFirstCaptureWords);
    p.captureCapacity = kFirstCaptureWords;
    p.dumpInterval = interval;
    // With a report file capturing starts at once; without one, frames stay unmeasured until
    // SetCapture(true).
    if (!dumpPath.empty()) {
        p.dumpToFile = true;
        p.capturing = true;
        p.dumpPath = dumpPath;
    }
    p.perFrameCapture = perFrameCapture && !p.dumpToFile;
    p.initialised = true;
}

int64_t FrameStart()
{
    ProfilerState& p = g_Profiler;
    if (!p.initialised || !p.capturing) {
        SetActive(false);
        // Forgets the last frame's start, so the time spent switched off is not added to wallTime
        // on resuming.
        p.frameStart = 0;
        return 0;
    }
    SetActive(!p.paused);
    if (p.paused) {
        p.frameStart = 0;
        return 0;
    }
    p.inFrame = true;
    const int64_t overhead = p.overhead;
    p.overhead = 0;
    // Markers left open by the last frame are discarded without being timed, and the new frame
    // starts at the root.
    p.stackCount = 0;
    p.currentNode = 0;
    const int64_t now = Timing_GetTime();
    // Wall time runs from frame start to frame start, so it includes the profiler's own time and
    // whatever happens between frames.
    if (p.frameStart != 0)
        p.wallTime += now - p.frameStart;
    p.frameStart = now;
    return overhead;
}

void BeginStep()
{
    ProfilerState& p = g_Profiler;
    // Read before Begin, whose own cost goes into the overhead and so drops out of the step time.
    p.stepStart = Corrected();
    p.lastStepTime = 0;
    Begin(kProfileSection, kSectionDoAStep);
}

void EndStep()
{
    ProfilerState& p = g_Profiler;
    // Closes the innermost marker, so markers opened inside the step must already be closed, or
    // their time ends here in place of the step's.
    End();
    p.lastStepTime = Corrected() - p.stepStart;
    p.totalStepTime += p.lastStepTime;
}

void FrameEnd()
{
    ProfilerState& p = g_Profiler;
    p.inFrame = false;
    if (!g_bProfilerActive)
        return;
    const int64_t now = Timing_GetTime();
    ++p.frameCount;
    const int64_t frameTime = now - p.frameStart - p.overhead;
    p.totalFrameTime += frameTime;
    if (p.perFrameCapture) {
        // Three words of heading and three for each node, so 2 nodes need 9. Summed in 64 bits so
        // that the sum itself cannot overflow.
        const int64_t need = int64_t(p.captureUsed) + 3 * int64_t(p.nodeCount) + 3;
        if (need > p.captureCapacity) {
            int64_t capacity = p.captureCapacity;
            while (capacity < need)
                capacity *= 2;
            p.capture = Grow(p.capture, int32_t(capacity));
            p.captureCapacity = int32_t(capacity);
        }
        Append(int32_t(frameTime));
        Append(int32_t(p.lastStepTime));
        Append(p.nodeCount);
        if (p.nodeCount >= 2) {
            for (int32_t i = 0; i < p.nodeCount; ++i) {
                ProfilerNode& n = p.nodes[i];
                // Spreads the key into decimal form: kind 6 with id 21 becomes 600021.
                Append(int32_t(n.key >> 28) * 100000 + int32_t(n.key & 0x0FFFFFFFu));
                Append(n.frameTime);
                n.frameTime = 0;
                // Next sibling in the high half, first child in the low half, with -1 stored as
                // 0xFFFF: sibling 3 and no child give 0x0003FFFF.
                Append(int32_t(uint32_t(n.nextSibling) << 16 | (uint32_t(n.firstChild) & 0xFFFFu)));
            }
        }
    }
    if (p.dumpToFile && p.dumpInterval > 0) {
        // The first measured frame only starts the interval; an interval of 5 then reports once
        // more than 5,000,000 microseconds have passed.
        if (p.lastDumpTime == 0)
            p.lastDumpTime = now;
        if (now - p.lastDumpTime > int64_t(p.dumpInterval) * kSecond) {
            if (g_ProfilerDumpHook)
                g_ProfilerDumpHook();
            p.lastDumpTime = now;
        }
    }
}

void Begin(int32_t kind, int32_t id)
{
    ProfilerState& p = g_Profiler;
    // Everything from here to the second reading counts as overhead. With t0 = 100, now = 103 and
    // no earlier overhead, the overhead becomes 3 and the marker starts at 100, as if opening it
    // took no time.
    const int64_t t0 = Timing_GetTime();
    const int32_t node = FindNode(kind, id);
    p.currentNode = node;
    if (p.stackCount == p.stackCapacity) {
        p.stackCapacity += kStackStep;
        p.stack = Grow(p.stack, p.stackCapacity);
    }
    ProfilerMarker& m = p.stack[p.stackCount++];
    m.kind = kind;
    m.id = id;
    m.node = node;
    const int64_t now = Timing_GetTime();
    p.overhead += now - t0;
    m.start = now - p.overhead;
}

void End()
{
    ProfilerState& p = g_Profiler;
    // The stack can be empty when FrameStart or Reset discarded the marker this call was meant to
    // close.
    if (p.stackCount <= 0)
        return;
    // Unsigned subtraction of the low 32 bits stays right when they wrap between start and end,
    // provided the marker lasted under 2^32 microseconds, about 71 minutes.
    const uint32_t t = uint32_t(Corrected()) - uint32_t(p.stack[p.stackCount - 1].start);
    ProfilerNode& n = p.nodes[p.stack[--p.stackCount].node];
    ++n.calls;
    n.time += t;
    n.frameTime = int32_t(uint32_t(n.frameTime) + t);
    // Back to the enclosing marker's node, or to the root, so the next Begin looks among the right
    // children.
    p.currentNode = p.stackCount > 0 ? p.stack[p.stackCount - 1].node : 0;
}

// Pausing stops markers at once; resuming waits for the next FrameStart, so measuring never begins
// in mid-frame.
void SetPaused(bool paused)
{
    g_Profiler.paused = paused;
    if (paused)
        SetActive(false);
}

void SetCapture(bool capture)
{
    g_Profiler.capturing = capture;
    if (!capture)
        SetActive(false);
}

// Settings, buffers and the captured words are kept; only the totals and the tree start again.
void Reset()
{
    ProfilerState& p = g_Profiler;
    p.frameCount = 0;
    p.totalFrameTime = 0;
    p.wallTime = 0;
    p.totalStepTime = 0;
    if (p.initialised)
        FreshRoot();
}

int32_t Depth() { return g_Profiler.stackCount; }

void EndTo(int32_t depth)
{
    // The second test ends the loop for a negative depth, where End would do nothing on an empty
    // stack forever.
    while (g_Profiler.stackCount > depth && g_Profiler.stackCount > 0)
        End();
}

void DumpIfRequested()
{
    const ProfilerState& p = g_Profiler;
    if (p.initialised && p.dumpToFile && !p.dumpPath.empty() && g_ProfilerDumpHook)
        g_ProfilerDumpHook();
}

void Shutdown()
{
    ProfilerState& p = g_Profiler;
    if (!p.initialised)
        return;
    // Switched off before the tables are freed, so a ProfileScope still open skips its End.
    SetActive(false);
    MemoryManager::Free(p.stack);
    MemoryManager::Free(p.nodes);
    MemoryManager::Free(p.capture);
    // Clears initialised and the freed pointers, which makes a second Shutdown do nothing.
    p = ProfilerState{};
}

}  // namespace Profiler
