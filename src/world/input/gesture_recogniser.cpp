// The gesture recogniser's frame step: touches, the gesture list, the event queue, instance
// collecting and dispatch.
#include "world/input/gesture.h"

#include <algorithm>
#include <cmath>

#include "core/system/clock.h"
#include "data/ds_native.h"
#include "platform/input/input_state.h"
#include "platform/window/x11_window.h"
#include "render/state/window_mapping.h"
#include "world/events/async_dispatch.h"
#include "world/events/event_pass.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"

GestureSettings g_GestureSettings;
// The clock and density readers sit behind function pointers and can be exchanged. Dpi accepts a
// null reader, but the clock is called directly and must stay set.
GestureEnvironment g_GestureEnvironment = {Timing_GetTime, X11_GetDpiX, X11_GetDpiY};

namespace {

// The instance list is a copy, so an event stays valid after its gesture collects anew or is
// deleted. The map belongs to the queue until DeleteEvents.
struct GestureEvent {
    int32_t kind;
    int32_t map;
    std::vector<int32_t> instances;
};

// These lists own their objects: touches are freed in Touch_UpdateAll, gestures in
// Gesture_Process, and whatever is left in Gesture_Shutdown.
std::vector<Touch*> s_touches;
std::vector<CGesture*> s_gestures;
std::vector<GestureEvent> s_events;
int32_t s_nextTouchId = 0;
int32_t s_nextGestureId = 0;

void DeleteEvents()
{
    // Runs at the start of the next frame step, so maps stay readable after dispatch until then.
    // The lookup passes over maps that are already gone.
    for (const GestureEvent& e : s_events)
        if (e.map >= 0 && DsMap_Get(e.map) != nullptr)
            DsMap_Destroy(e.map);
    s_events.clear();
}

float Dpi(float (*read)())
{
    const float dpi = read ? read() : 0.0f;
    // Missing, zero, negative or NaN densities fall back to 96, so 48 pixels count as half an
    // inch.
    return dpi > 0.0f ? dpi : 96.0f;
}

struct Collecting {
    int32_t roomX, roomY;
    std::vector<int32_t>* list;
    size_t before;      // ids held before this call (append)
};

void CollectOne(CInstance* instance, void* data)
{
    auto* c = static_cast<Collecting*>(data);
    if (!instance->Collision_Point(float(c->roomX), float(c->roomY), true))
        return;
    auto& list = *c->list;
    // Searches just the ids held before this walk; the ones it has added itself are not compared.
    // Without append that range is empty.
    if (std::find(list.begin(), list.begin() + ptrdiff_t(c->before), instance->i_id) != list.begin() + ptrdiff_t(c->before))
        return;
    list.push_back(instance->i_id);
}

void PerformGlobal(CInstance* instance, void* data)
{
    PerformInstanceEvent(instance, instance, kEventGesture, *static_cast<int32_t*>(data));
}

}  // namespace

const GestureSample* Touch::Latest() const { return Empty() ? nullptr : &ring[(head + kTouchRing - 1) % kTouchRing]; }

const GestureSample* Touch::Previous() const
{
    if (Empty())
        return nullptr;
    const int32_t latest = (head + kTouchRing - 1) % kTouchRing;
    // When the latest sample is also the oldest, there is none before it.
    return latest == tail ? nullptr : &ring[(latest + kTouchRing - 1) % kTouchRing];
}

float Gesture_InchesX(float pixels) { return pixels / Dpi(g_GestureEnvironment.dpiX); }
float Gesture_InchesY(float pixels) { return pixels / Dpi(g_GestureEnvironment.dpiY); }

float Gesture_InchDistance(float dx, float dy)
{
    // Each axis is scaled by its own density before the lengths are combined: at 96 on both, (288,
    // 384) is 3 by 4 inches, so 5.
    const float x = Gesture_InchesX(dx), y = Gesture_InchesY(dy);
    return std::sqrt(x * x + y * y);
}

void Gesture_MapToRoom(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY)
{
    if (view >= 0)
        GR_Window_MapToView(view, x, y, roomX, roomY);
    else
        GR_Window_MapToRoom(x, y, roomX, roomY);
}

void Touch_AddSample(Touch* touch, int64_t time, int32_t x, int32_t y)
{
    touch->ring[touch->head] = {time, x, y, Gesture_InchesX(float(x)), Gesture_InchesY(float(y))};
    touch->head = (touch->head + 1) % kTouchRing;
    // A full ring drops its oldest sample. head and tail must not meet after a write, so it holds
    // at most kTouchRing - 1 samples.
    if (touch->head == touch->tail)
        touch->tail = (touch->tail + 1) % kTouchRing;
}

void Touch_UpdateAll(int64_t now)
{
    // Touches released in the previous step go first, after gestures have had one frame to notice
    // the flag. Touch pointers are therefore good only until the next update.
    std::erase_if(s_touches, [](Touch* t) {
        if (!t->released)
            return false;
        delete t;
        return true;
    });
    for (Touch* t : s_touches) {
        // A held finger gets a sample even when it rests, so sample times keep advancing and
        // Previous means the last frame.
        if (IO_ButtonDown(1, t->device))
            Touch_AddSample(t, now, IO_DeviceX(t->device), IO_DeviceY(t->device));
        else
            t->released = true;
    }
    for (int32_t device = 0; device < kInputDevices; ++device) {
        if (!IO_ButtonDown(1, device))
            continue;
        if (std::any_of(s_touches.begin(), s_touches.end(), [&](const Touch* t) { return t->device == device; }))
            continue;
        auto* t = new Touch{};
        t->device = device;
        // A device pressed again gets a fresh id, so a gesture holding the old id cannot pick up
        // the new touch by mistake.
        t->id = s_nextTouchId++;
        Touch_AddSample(t, now, IO_DeviceX(device), IO_DeviceY(device));
        t->first = *t->Latest();
        s_touches.push_back(t);
    }
}

Touch* Touch_FindById(int32_t touchId)
{
    for (Touch* t : s_touches)
        if (t->id == touchId)
            return t;
    return nullptr;
}

const std::vector<Touch*>& Touch_List() { return s_touches; }
const std::vector<CGesture*>& Gesture_List() { return s_gestures; }

// Takes ownership. A gesture added during the update loop of Gesture_Process is updated in that
// same frame; one added by the detection functions waits for the next.
void Gesture_Add(CGesture* gesture, int64_t now)
{
    gesture->id = s_nextGestureId++;
    gesture->startTime = gesture->lastUpdateTime = now;
    s_gestures.push_back(gesture);
}

void Gesture_CollectInstances(int32_t subtype, float x, float y, std::vector<int32_t>& list, bool append)
{
    if (!append)
        list.clear();
    // The size is taken after the optional clear, since CollectOne uses it as the end of its
    // duplicate search.
    Collecting c{0, 0, &list, list.size()};
    GR_Window_MapToRoom(int32_t(x), int32_t(y), &c.roomX, &c.roomY);
    EventPass_WalkAt(kEventGesture, subtype, EventPass_TakeStamp(), CollectOne, &c);
}

void CGesture::Collect(int32_t subtype, float x, float y, bool append)
{
    Gesture_CollectInstances(subtype, x, y, instances, append);
}

void CGesture::Post(int32_t eventKind, int32_t map) { s_events.push_back({eventKind, map, instances}); }

void Gesture_DispatchEvents()
{
    // Events performed here may not post more; the queue is read by index all the same.
    for (size_t i = 0; i < s_events.size(); ++i) {
        const int32_t kind = s_events[i].kind;
        const int64_t pass = EventPass_TakeStamp();
        g_EventData = s_events[i].map;
        const std::vector<int32_t> ids = s_events[i].instances;
        for (int32_t id : ids) {
            // Instances are held by id and looked up again, because an earlier handler may have
            // destroyed, deactivated or marked them since they were collected.
            CInstance* instance = Instance_Find(id);
            if (instance == nullptr || instance->i_marked || instance->i_deactivated || instance->i_creationstamp > pass)
                continue;
            if (instance->i_object != nullptr && instance->i_object->HasInheritedEvent(kEventGesture, kind))
                PerformInstanceEvent(instance, instance, kEventGesture, kind);
        }
        int32_t global = kGestureGlobalOffset + kind;
        // The global form of the event follows the local one, under its own number and the same
        // stamp, without regard to the position. The map id is reset afterwards so that it does
        // not linger outside the event.
        EventPass_WalkAt(kEventGesture, global, pass, PerformGlobal, &global);
        g_EventData = -1;
    }
}

void Gesture_Process()
{
    if (!g_GameHeader.version2)
        return;
    DeleteEvents();
    const int64_t now = g_GestureEnvironment.now();
    Touch_UpdateAll(now);
    std::vector<CGesture*> finished;
    // The size is read anew on each round, because updates may append gestures. Finished ones are
    // noted rather than erased here, which would shift the indices.
    for (size_t i = 0; i < s_gestures.size(); ++i) {
        CGesture* g = s_gestures[i];
        g->Update(now);
        g->lastUpdateTime = now;
        if (g->state == -1)
            finished.push_back(g);
    }
    Gesture_DispatchEvents();
    for (CGesture* g : finished) {
        std::erase(s_gestures, g);
        delete g;
    }
    // Detection comes after the finished gestures are gone, so they no longer occupy a device or a
    // touch, and a press can start a new gesture in the same frame.
    Gesture_DetectSingleFinger(now);
    Gesture_DetectPinch(now);
    Gesture_DetectRotate(now);
}

void Gesture_Shutdown()
{
    DeleteEvents();
    for (CGesture* g : s_gestures)
        delete g;
    s_gestures.clear();
    for (Touch* t : s_touches)
        delete t;
    s_touches.clear();
}
