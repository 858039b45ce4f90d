// The frame step's phase order and the application of the pending instance changes.
#include "world/run/frame_step.h"

#include <bit>

#include "core/system/profiler.h"
#include "core/system/timing.h"
#include "core/system/clock.h"
#include "render/state/frame_profiler.h"
#include "world/events/event_pass.h"
#include "world/events/instance_walk.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"
#include "world/rooms/room_switch.h"

namespace {

constexpr int32_t kOtherAnimationEnd = 7;

void Call(void (*hook)())
{
    if (hook)
        hook();
}

// After a phase: the queued changes are applied; true when the step must stop.
bool Check()
{
    UpdateActiveLists();
    return RoomChangeRequest != kRoomNone;
}

// What the "Update" section found out for the phases after it.
struct StepState {
    bool anyTimeLine;
    bool anyOnPath;
    bool physics;       // the room has a physics world: no collision pass
};
StepState s_step;

// field = value, stored only when the bits differ: a still instance's line is not dirtied.
void StoreChanged(float& field, float value)
{
    if (std::bit_cast<uint32_t>(field) != std::bit_cast<uint32_t>(value))
        field = value;
}

bool AdvanceAnimation(CInstance* instance);

// An Animation End event may make instances: one of its kind lands further on in the list. Every
// instance the walk reaches is animated; the event follows the rule of the walks that run game
// code on every instance (instance_walk.h), so the walk ends.
void SavePreviousState()
{
    s_step = StepState{};
    InstanceWalk walk;
    for (CInstance* instance = Run_ActiveHead(); instance != nullptr; instance = instance->i_next) {
        StoreChanged(instance->i_xprevious, instance->i_x);
        StoreChanged(instance->i_yprevious, instance->i_y);
        StoreChanged(instance->i_pathpositionprevious, instance->i_pathposition);
        if (AdvanceAnimation(instance))
            walk.Visit(instance, [&] { PerformInstanceEvent(instance, instance, kEventOther, kOtherAnimationEnd); });
        s_step.anyTimeLine |= instance->i_timelinerunning;
        s_step.anyOnPath |= instance->i_pathindex >= 0;
    }
}

void BeginStep()
{
    const ProfileScope section(kProfileSection, kSectionHandleStep);
    HandleStep(kStepBegin);
}
void NetworkAndSteam()
{
    Call(g_GameLoopHooks.networkTick);
    Call(g_GameLoopHooks.steamUpdate);
}
void TimeLines()
{
    if (s_step.anyTimeLine)
        TimeLine_UpdateInstances();
}
void Keyboard() { Call(g_GameLoopHooks.handleKeyboard); }
void PlatformFrame() { Call(g_GameLoopHooks.platformFrameHook); }
void Mouse()
{
    const ProfileScope section(kProfileSection, kSectionHandleMouse);
    Call(g_GameLoopHooks.handleMouse);
}
void Step()
{
    const ProfileScope section(kProfileSection, kSectionHandleStep);
    HandleStep(kStepNormal);
}
void Movement()
{
    const ProfileScope section(kProfileSection, kSectionInstanceMovement);
    s_step.physics = HandleInstanceMovement(s_step.anyOnPath);
}
void Boundaries()
{
    const ProfileScope section(kProfileSection, kSectionHandleOther);
    Call(g_GameLoopHooks.handleOther);
}
void AsyncEvents() { Call(g_GameLoopHooks.handleAsyncEvents); }
void Collisions()
{
    if (!s_step.physics) {
        const ProfileScope section(kProfileSection, kSectionHandleCollision);
        Call(g_GameLoopHooks.handleCollision);
    }
}
void EndStep()
{
    const ProfileScope section(kProfileSection, kSectionHandleStep);
    HandleStep(kStepEnd);
}

// The event phases from begin step to end step, in their fixed order.
void (*const kEventPhases[])() = {
    BeginStep, NetworkAndSteam, TimeLines, HandleAlarm, Keyboard, PlatformFrame, Mouse,
    Step,      Movement,        Boundaries, AsyncEvents, Collisions, EndStep,
};

// Runs the event phases, applying the queued changes after each; false when a room change
// stopped them.
bool RunEventPhases()
{
    SavePreviousState();
    if (g_GameHeader.version2)
        Room_UpdateLayersOfCurrent();
    for (void (*phase)() : kEventPhases) {
        phase();
        if (Check())
            return false;
    }
    if (g_GameLoopHooks.updateParticles) {
        const ProfileScope section(kProfileSection, kSectionParticles);
        g_GameLoopHooks.updateParticles();
    }
    return true;
}

}  // namespace

void DoAStep()
{
    const GameLoopHooks& h = g_GameLoopHooks;
    const int64_t now = Timing_GetTime();
    g_RunTiming.deltaTime = now - g_RunTiming.stepStart;
    g_RunTiming.stepStart = now;

    FrameProfiler_Begin(kMarkerGarbage, "Garbage Collector");
    Call(h.collectGarbage);
    FrameProfiler_End();
    Call(h.forceRenderStates);
    Call(h.applyPendingLoad);

    FrameProfiler_Begin(kMarkerInput, "IO&Quon");
    Call(h.inputStartFrame);
    Call(h.platformServicesTick);
    FrameProfiler_End();

    FrameProfiler_Begin(kMarkerUpdate, "Update");
    const bool carryOn = RunEventPhases();
    FrameProfiler_End();
    if (!carryOn)
        return;

    Room_RemoveMarkedOfCurrent();
    if (g_RunGlobals.drawEvents) {
        if (h.drawRoom) {
            const ProfileScope section(kProfileSection, kSectionDrawRoom);
            FrameProfiler_Begin(kMarkerDraw, "Draw");
            h.drawRoom();
            FrameProfiler_End();
        }
        UpdateActiveLists();
    }

    FrameProfiler_Begin(kMarkerScroll, "Scroll");
    Room_ScrollBackgroundsOfCurrent();
    FrameProfiler_End();
    UpdateActiveLists();
    ++g_RunGlobals.frameCounter;
}

void UpdateActiveLists()
{
    const ProfileScope section(kProfileSection, kSectionUpdateActiveLists);
    if (g_ActivationChanges.count > 0) {
        Room_UpdateActivationOfCurrent();
        g_ActivationChanges.Clear();
    }
    if (g_ObjectChanges.count > 0) {
        // Applying a change may not add to the list, but take the count first all the same.
        const int32_t count = g_ObjectChanges.count;
        for (int32_t i = 0; i < count && i < g_ObjectChanges.count; ++i)
            g_ObjectChanges.items[i]->ApplyObjectChange();
        g_ObjectChanges.Clear();
    }
    if (g_DepthChanges.count > 0) {
        Room_ApplyDepthChanges(g_DepthChanges.items, g_DepthChanges.count);
        g_DepthChanges.Clear();
    }
}

void CInstance_Animate(CInstance* instance)
{
    if (AdvanceAnimation(instance))
        PerformInstanceEvent(instance, instance, kEventOther, kOtherAnimationEnd);
}

namespace {

// Advances the image index, wrapping it once into the sprite's frames; true when it wrapped (the
// animation ended).
bool AdvanceAnimation(CInstance* instance)
{
    // Version-2 sprites advance by their own playback speed, counted per game frame or per
    // second; otherwise the image speed alone counts.
    SpriteCollisionInfo s;
    const bool sprite = Sprite_CollisionInfo(instance->i_spriteindex, &s);
    float index = instance->i_imageindex;
    if (g_GameHeader.version2 && sprite) {
        if (s.playbackSpeedType == 1) {
            index += instance->i_imagespeed * s.playbackSpeed;
        } else {
            const double rate = g_GameTimer.GetFPS();
            if (rate != 0.0)
                index += float(s.playbackSpeed / rate * instance->i_imagespeed);
        }
    } else {
        index += instance->i_imagespeed;
    }
    // An instance without a sprite has no frames: its animation ends at every step.
    const int32_t frames = sprite ? instance->ImageNumberOf(s) : 0;
    const int32_t whole = int32_t(index);
    bool ended = true;
    if (whole >= frames)
        index -= float(frames);
    else if (index < 0)
        index += float(frames);
    else
        ended = false;
    StoreChanged(instance->i_imageindex, index);
    return ended;
}

}  // namespace
