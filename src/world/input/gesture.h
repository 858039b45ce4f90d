// The gesture recogniser of version-2 games: the left button of each mouse device is a finger;
// held fingers are sampled into touches once a frame, live gesture objects (tap, double tap,
// drag, pinch, rotate) follow them and queue gesture events (type 13), which go to the
// instances under the gesture (subtype kind) and to every instance with the global event
// (subtype 64 + kind), with the event's map in event_data.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kEventGesture = 13;
constexpr int32_t kGestureGlobalOffset = 64;
constexpr int32_t kTouchRing = 64;

enum GestureEventKind : int32_t {
    kGestureTap, kGestureDoubleTap, kGestureDragStart, kGestureDragging, kGestureDragEnd, kGestureFlick,
    kGesturePinchStart, kGesturePinchIn, kGesturePinchOut, kGesturePinchEnd,
    kGestureRotateStart, kGestureRotating, kGestureRotateEnd,
};

// The thresholds; process-wide, set by the gesture_* built-ins and never reset.
struct GestureSettings {
    int64_t dragTime = 160000;          // microseconds
    float dragDistance = 0.1f;          // inches
    float flickSpeed = 2.0f;            // inches per second
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;    // degrees
    float pinchAngleAway = 45.0f;
    float oppositeAngle = 45.0f;        // fixed
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// What the recogniser reads of the outside world: the clock (microseconds) and the screen's
// dots per inch. Tests put fixed ones in.
struct GestureEnvironment {
    int64_t (*now)();
    float (*dpiX)();
    float (*dpiY)();
};
extern GestureEnvironment g_GestureEnvironment;

struct GestureSample {
    int64_t time;
    int32_t x, y;       // window pixels
    float ix, iy;       // inches
};

struct Touch {
    int32_t device;
    int32_t id;
    GestureSample first;
    GestureSample ring[kTouchRing];
    int32_t head, tail;
    bool released;

    bool Empty() const { return head == tail; }
    // The newest sample, or null.
    const GestureSample* Latest() const;
    // The sample before the newest, or null.
    const GestureSample* Previous() const;
};

class CGesture {
public:
    virtual ~CGesture() = default;
    virtual void Update(int64_t now) = 0;
    virtual bool HasDevice(int32_t device) const = 0;
    virtual bool HasTouch(int32_t touchId) const = 0;
    virtual int32_t GetTouchCount() const = 0;

    int32_t id = 0;
    int32_t kind = 0;
    std::vector<int32_t> instances;
    int32_t state = 0;
    int64_t startTime = 0;
    int64_t lastUpdateTime = 0;

protected:
    // Collects the instances at a window point for (13, subtype) into the gesture's list.
    void Collect(int32_t subtype, float x, float y, bool append);
    // Queues an event of the kind with the map and a copy of the instance list.
    void Post(int32_t kind, int32_t map);
};

// ---- the recogniser (gesture_recogniser.cpp) ----

// Once a frame, first in the mouse phase; nothing unless the game is in version-2 mode.
void Gesture_Process();
// Deletes every gesture, queued event (with its map) and touch.
void Gesture_Shutdown();
// Appends a gesture made by a detection or another gesture, with its id and times.
void Gesture_Add(CGesture* gesture, int64_t now);
const std::vector<CGesture*>& Gesture_List();
const std::vector<Touch*>& Touch_List();
Touch* Touch_FindById(int32_t touchId);
void Touch_AddSample(Touch* touch, int64_t time, int32_t x, int32_t y);
void Touch_UpdateAll(int64_t now);
// The instances at a window point for (13, subtype); with append the ids already in the list
// are kept and not added twice.
void Gesture_CollectInstances(int32_t subtype, float x, float y, std::vector<int32_t>& list, bool append);
void Gesture_DispatchEvents();

// Pixels to inches, and the inch length of a pixel offset.
float Gesture_InchesX(float pixels);
float Gesture_InchesY(float pixels);
float Gesture_InchDistance(float dx, float dy);
// A window point mapped into the room through a view, or the topmost view under it for -1.
void Gesture_MapToRoom(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);

// ---- single-finger gestures (gesture_single.cpp) ----

void Gesture_DetectSingleFinger(int64_t now);

// ---- two-finger gestures (gesture_pair.cpp) ----

void Gesture_DetectPinch(int64_t now);
void Gesture_DetectRotate(int64_t now);

// ---- the settings built-ins (gesture_builtins.cpp) ----

// The 22 gesture_* built-ins (registered in version-2 games only).
void Function_Gesture_Init();
