// The main-loop tick, the start of the run and the run globals.
#include "world/run/main_loop.h"

#include <cstdio>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/system/profiler.h"
#include "core/system/timing.h"
#include "core/system/clock.h"
#include "render/state/frame_profiler.h"
#include "script/value.h"
#include "world/run/frame_step.h"
#include "world/run/game_flow.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room_switch.h"
#include "world/run/startup.h"

// Runs one game frame per call of Run_Tick: it waits out the rest of the last frame's time, counts
// the frame, runs the step unless paused, and then acts on RoomChangeRequest. Because the request
// is read after the step, a room change or restart asked for by an event does not cut the step
// short. RunGlobals_Init comes before Run_Start, as it clears the run flag and the timing that
// Run_Start then sets. Subsystems take part through hooks, and a null hook is skipped.
bool g_RunPaused = false;
int32_t RoomChangeRequest = kRoomNone;
RunGlobals g_RunGlobals = {};
RunTiming g_RunTiming = {};
GameLoopHooks g_GameLoopHooks = {};

namespace {

constexpr int32_t kDefaultRate = 60;
constexpr int64_t kSecond = 1000000;

// Takes the slot by reference and nulls it, so RunGlobals_Reset followed by RunGlobals_Init does
// not release a caption twice.
void ReleaseCaption(RefCountedString*& caption)
{
    if (caption != nullptr)
        ReleaseString(caption);
    caption = nullptr;
}

RefCountedString* NewCaption(const char* text)
{
    ScriptValue v;
    InitValueString(&v, text);
    RefCountedString* holder = v.str;
    return holder;
}

// Counts the frame into the frames-per-second window.
void CountFrame(int64_t now)
{
    RunTiming& t = g_RunTiming;
    t.lastFrame = now;
    // A clock that stepped back moves the window start with it, so the window can still close.
    if (now < t.fpsWindowStart)
        t.fpsWindowStart = now;
    // Compares whole-second numbers, not elapsed time: a window begun at 1990000 closes at
    // 2005000, after 15 ms.
    if (now / kSecond > t.fpsWindowStart / kSecond) {
        t.fps = t.framesInWindow;
        t.fpsWindowStart = now;
        // The frame that closes the window is the first of the next one, hence 1 and not 0.
        t.framesInWindow = 1;
    } else {
        ++t.framesInWindow;
    }
}

void Step()
{
    RunTiming& t = g_RunTiming;
    // A countdown of 3 drops to 2, then 1, and the third tick resets the device; 0 means nothing
    // is due.
    if (t.displayResetCountdown > 1) {
        --t.displayResetCountdown;
    } else if (t.displayResetCountdown == 1) {
        if (g_GameLoopHooks.resetGraphicsDevice)
            g_GameLoopHooks.resetGraphicsDevice();
        t.displayResetCountdown = 0;
    }
    if (g_GameLoopHooks.startFrame)
        g_GameLoopHooks.startFrame();
    DoAStep();
    if (g_GameLoopHooks.drawVirtualKeys)
        g_GameLoopHooks.drawVirtualKeys();
    // A frame that asked for another room (code 0 or above) is not presented; one that asked to
    // end or restart still may be.
    if (g_GameLoopHooks.endFrame)
        g_GameLoopHooks.endFrame(RoomChangeRequest < 0 && g_RunGlobals.drawEvents);
}

// Acts on the pending room code after the step; false when the run ends.
bool ActOnRoomRequest()
{
    // A pending game switch wins over whatever room code the step left.
    if (!g_GameSwitch.pending.empty()) {
        RoomChangeRequest = kRoomAbortGame;
        g_RunRunning = false;
        return false;
    }
    switch (RoomChangeRequest) {
    case kRoomNone:
        return true;
    case kRoomEndGame:
    case kRoomAbortGame:
        g_RunRunning = false;
        return false;
    // End and start both run inside this tick, and the loop goes on.
    case kRoomRestartGame:
        Run_GameEnd();
        if (g_GameLoopHooks.announceGamepads)
            g_GameLoopHooks.announceGamepads();
        Run_GameStart();
        return true;
    default:
        // Negative codes not listed above are ignored.
        if (RoomChangeRequest >= 0)
            SwitchRoom(RoomChangeRequest);
        return true;
    }
}

}  // namespace

// The game timer's speed as a whole rate: a huge speed is held at the largest rate instead of
// overflowing.
static int32_t TimerRate()
{
    const double fps = g_GameTimer.GetFPS();
    // Written as a negated test so that NaN also lands here and gives 0; converting such values to
    // int32_t would be undefined.
    if (!(fps < double(INT32_MAX)))
        return fps > 0 ? INT32_MAX : 0;
    return fps > 0 ? int32_t(fps) : 0;
}

void Run_DebugTag(int32_t category, const char* text)
{
    if (g_GameLoopHooks.debugAddTag && g_GameHeader.version2 && g_GameHeader.debugDisabled == 0)
        g_GameLoopHooks.debugAddTag(category, text);
}

int32_t Run_TargetRate()
{
    if (g_GameHeader.version2) {
        if (g_GameTimer.speed > 0)
            return TimerRate();
        return kDefaultRate;
    }
    return Run_RoomSpeed();
}

int64_t Run_FrameWait(int32_t rate, int64_t elapsed)
{
    // No wait here, even though Run_TargetRate answers 60 for the same game.
    if (g_GameHeader.version2 && !(g_GameTimer.speed > 0))
        return 0;
    // A timer speed of 0.5 is cut to rate 0 by TimerRate; this avoids the division by zero and
    // waits as for 1.
    if (rate < 1)
        rate = 1;
    // At rate 60 with 4000 microseconds of work: 16666.67 - 4000 gives a wait of 12666.
    float wait = float(kSecond) / float(rate) - float(elapsed);
    if (!(wait > 0))
        return 0;
    // Elapsed time can be negative once profiler overhead is taken off, which would stretch the
    // wait past a second.
    if (wait > float(kSecond))
        return kSecond;
    return int64_t(wait);
}

int32_t Run_Tick()
{
    RunTiming& t = g_RunTiming;
    // The profiler's own time in the frame that ended is no part of the game's frame.
    const int64_t overhead = Profiler::FrameStart();
    MemoryManager::NewFrame();
    int64_t now = Timing_GetTime();
    // If the clock went back, the elapsed time becomes 0 instead of negative.
    if (now < t.lastFrame)
        t.lastFrame = now;
    if (g_GameHeader.version2)
        g_GameTimer.Tick();
    const int32_t rate = Run_TargetRate();
    // Taking the overhead off lengthens the wait: 10000 elapsed with 2000 overhead counts as 8000,
    // so at rate 60 it is 8666 and not 6666.
    const int64_t wait = Run_FrameWait(rate, now - t.lastFrame - (g_bProfilerActive ? overhead : 0));
    // Sleeps for most of the wait and spins only its last part, so that an idle game does not
    // keep a core busy.
    {
        const ProfileScope section(kProfileSection, kSectionRoomSpeedSync);
        if (t.waitEnabled && wait > 0) {
            FrameProfiler_Begin(kMarkerTimingWait, "TimingWait");
            Timing_WaitMicroseconds(wait);
            FrameProfiler_End();
        }
    }
    // The clock is read again after the wait; with the earlier value the next tick would count the
    // wait as work.
    CountFrame(Timing_GetTime());
    // The sound tick opens its own section.
    if (g_GameLoopHooks.soundTick)
        g_GameLoopHooks.soundTick();
    // While paused, the room request stays pending too, but sound and the debugger are still
    // serviced.
    if (!g_RunPaused) {
        const bool profiled = g_bProfilerActive;
        if (profiled)
            Profiler::BeginStep();
        Step();
        // The step may switch the profiler on or off, so a step is closed only if it was opened
        // and profiling is still active.
        if (profiled && g_bProfilerActive)
            Profiler::EndStep();
        if (!ActOnRoomRequest()) {
            // The early return skips the shared FrameEnd below, so the frame is closed here.
            Profiler::FrameEnd();
            return kDefaultRate;
        }
    }
    Profiler::FrameEnd();
    if (g_GameLoopHooks.debugTick)
        g_GameLoopHooks.debugTick();
    return g_GameHeader.version2 ? TimerRate() : Run_RoomSpeed();
}

void Run_Start()
{
    if (!g_RunRunning) {
        // Raised before the game start so that code run there sees the run as active.
        g_RunRunning = true;
        Run_GameStart();
    }
    g_RunRunning = true;
    g_RunPaused = g_RunStartWait;
    // Read after the game start, so its loading time is not charged to the first frame.
    const int64_t now = Timing_GetTime();
    RunTiming& t = g_RunTiming;
    t.lastFrame = now;
    t.fps = 0;
    t.framesInWindow = 0;
    t.fpsWindowStart = now;
    LoaderConsole->Output("**********************************.\n");
    LoaderConsole->Output("Entering main loop.\n");
    LoaderConsole->Output("**********************************.\n");
    MemoryManager::DumpStats(0, "Entering main loop");
    t.stepStart = now;
}

void RunGlobals_Init()
{
    RunGlobals& g = g_RunGlobals;
    // The captions must go before the assignment below, which overwrites their pointers.
    ReleaseCaption(g.scoreCaption);
    ReleaseCaption(g.livesCaption);
    ReleaseCaption(g.healthCaption);
    g = RunGlobals{};
    g.showScore = true;
    g.lives = -1;
    g.health = 100.0;
    g.healthCaption = NewCaption("Health: ");
    g.cursorSprite = -1;
    g.drawEvents = true;
    g_RunRunning = false;
    g_RunPaused = false;
    RoomChangeRequest = kRoomNone;
    g_RunTiming = RunTiming{};
    g_RunTiming.waitEnabled = true;
    if (g_GameLoopHooks.resetApplicationSurface)
        g_GameLoopHooks.resetApplicationSurface();
}

void RunGlobals_Reset()
{
    // Score, lives, health and the other values stay as they are until RunGlobals_Init.
    RunGlobals& g = g_RunGlobals;
    ReleaseCaption(g.scoreCaption);
    ReleaseCaption(g.livesCaption);
    ReleaseCaption(g.healthCaption);
    g.gameId = 0;
    for (int32_t& word : g.gameIdReserved)
        word = 0;
    g_RunRunning = false;
    if (g_GameLoopHooks.resetApplicationSurface)
        g_GameLoopHooks.resetApplicationSurface();
}
