// Single-finger gestures: an undecided press turns into a tap (and double taps) or a drag
// (with a flick at a fast release).
#include "world/input/gesture.h"

#include <cmath>

#include "data/ds_native.h"
#include "platform/input/input_state.h"
#include "render/state/window_mapping.h"
#include "world/rooms/room_draw.h"

namespace {

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Follows a device rather than a touch id, so one gesture can span several presses, as taps do.
class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int32_t kindOf, int32_t dev, Point pos, Point start)
        : device(dev), position(pos), startPosition(start)
    {
        kind = kindOf;
    }
    bool HasDevice(int32_t d) const override { return d == device; }
    // Touches are not claimed, so a pinch or rotation can begin while a finger is already
    // dragging.
    bool HasTouch(int32_t) const override { return false; }
    int32_t GetTouchCount() const override { return 1; }

protected:
    bool Held() const { return IO_ButtonDown(1, device); }

    void Track()
    {
        // After release the position, the previous one and the delta stay frozen, so release code
        // still sees the last held movement.
        if (!Held())
            return;
        previous = position;
        position = {Device_GetMouseRawX(device), Device_GetMouseRawY(device)};
        delta = {position.x - previous.x, position.y - previous.y};
        // The view is looked up until one is found and then kept, even if the finger leaves it.
        if (view == -1)
            view = GR_Window_FindViewAt(position.x, position.y);
    }

    float DeltaInches() const { return Gesture_InchDistance(float(delta.x), float(delta.y)); }
    bool Undecided(int64_t now) const
    {
        // The distance is the movement since the last update, not since the press, so a slow slide
        // is settled by time instead. At 96 dots per inch and a limit of 0.1 inch, a step of 10
        // pixels (0.104) decides at once.
        return now - startTime <= g_GestureSettings.dragTime && DeltaInches() <= g_GestureSettings.dragDistance;
    }

    int32_t PostEvent(Point p, Point prev) const
    {
        int32_t rx = 0, ry = 0, prx = 0, pry = 0, sx = 0, sy = 0;
        Gesture_MapToRoom(view, p.x, p.y, &rx, &ry);
        Gesture_MapToRoom(view, prev.x, prev.y, &prx, &pry);
        Gesture_MapToRoom(view, startPosition.x, startPosition.y, &sx, &sy);
        float gx = 0, gy = 0, pgx = 0, pgy = 0, gsx = 0, gsy = 0;
        Display_WindowToGUI(float(p.x), float(p.y), &gx, &gy);
        Display_WindowToGUI(float(prev.x), float(prev.y), &pgx, &pgy);
        Display_WindowToGUI(float(startPosition.x), float(startPosition.y), &gsx, &gsy);
        // The count of 20 must follow the list of keys. Room and GUI differences are taken after
        // mapping, so they carry the scale of the view or GUI, unlike the raw ones.
        return DsMap_CreateWithPairsOrEnd(
            20, "gesture", double(id), nullptr, "touch", double(device), nullptr, "posX", double(rx), nullptr, "posY",
            double(ry), nullptr, "rawposX", double(p.x), nullptr, "rawposY", double(p.y), nullptr, "guiposX", double(gx),
            nullptr, "guiposY", double(gy), nullptr, "diffX", double(rx - prx), nullptr, "diffY", double(ry - pry),
            nullptr, "rawdiffX", double(p.x - prev.x), nullptr, "rawdiffY", double(p.y - prev.y), nullptr, "guidiffX",
            double(gx - pgx), nullptr, "guidiffY", double(gy - pgy), nullptr, "rawstartposX", double(startPosition.x),
            nullptr, "rawstartposY", double(startPosition.y), nullptr, "guistartposX", double(gsx), nullptr,
            "guistartposY", double(gsy), nullptr, "viewstartposX", double(sx), nullptr, "viewstartposY", double(sy),
            nullptr);
    }

    void PostTap(Point at, Point prev, int32_t count)
    {
        // Collecting comes before Post, which copies the list as it stands. Each tap looks up its
        // instances afresh at its own position.
        Collect(kGestureTap, float(at.x), float(at.y), false);
        const int32_t map = PostEvent(at, prev);
        DsMap_AddRealOrEnd(map, "tapcount", count);
        Post(kGestureTap, map);
    }

    int32_t device;
    int32_t view = -1;
    Point position, previous, startPosition, delta;
};

class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int32_t dev, Point start) : CSingleFingerGesture(3, dev, start, start) {}

    void Update(int64_t now) override
    {
        Track();
        if (state == 0) {
            const auto sx = float(startPosition.x), sy = float(startPosition.y);
            // The instances under the press position receive the drag's events to its end,
            // wherever the finger goes. The start event passes the same point twice, so its
            // differences are zero.
            Collect(kGestureDragStart, sx, sy, false);
            Collect(kGestureDragging, sx, sy, true);
            Collect(kGestureDragEnd, sx, sy, true);
            Collect(kGestureFlick, sx, sy, true);
            Post(kGestureDragStart, PostEvent(startPosition, startPosition));
            state = 1;
            return;
        }
        if (Held()) {
            // A resting finger keeps the drag alive without posting events.
            if (!(position == previous))
                Post(kGestureDragging, PostEvent(position, previous));
            return;
        }
        // Gesture_Process sets lastUpdateTime after Update returns, so here it still holds the
        // time of the frame before. If no time has passed, the speed stays 0.
        const int64_t elapsed = now - lastUpdateTime;
        double vx = 0, vy = 0;
        if (elapsed != 0) {
            const double seconds = double(elapsed) / 1000000.0;
            // The last held step divided by the frame's time: 20 pixels in 20000 microseconds is
            // 1000 pixels a second, about 10.4 inches a second at 96 dots per inch, which is
            // compared with the flick speed.
            vx = std::trunc(double(position.x - previous.x) / seconds);
            vy = std::trunc(double(position.y - previous.y) / seconds);
        }
        const bool flick = Gesture_InchDistance(float(vx), float(vy)) > g_GestureSettings.flickSpeed;
        const int32_t map = PostEvent(position, previous);
        DsMap_AddRealOrEnd(map, "isflick", flick ? 1 : 0);
        Post(kGestureDragEnd, map);
        if (flick) {
            // Adds the instances under the release point to those of the drag. The drag end queued
            // above has its own copy and does not gain them.
            Collect(kGestureFlick, float(position.x), float(position.y), true);
            Post(kGestureFlick, PostEvent(position, previous));
        }
        state = -1;
    }
};

// Created when an undecided press is released. Counting reports taps at once with a running
// number; NotCounting holds the tap back until a double tap is ruled out.
class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int32_t kindOf, int32_t dev, Point pos, Point start) : CSingleFingerGesture(kindOf, dev, pos, start) {}

    void Update(int64_t now) override
    {
        Track();
        if (g_GestureSettings.tapCount)
            Counting(now);
        else
            NotCounting(now);
    }

protected:
    int32_t tapCount = 0;

private:
    bool NearStart() const
    {
        return Gesture_InchDistance(float(position.x - startPosition.x), float(position.y - startPosition.y)) <
               g_GestureSettings.doubleTapDistance;
    }

    void Counting(int64_t now);
    void NotCounting(int64_t now);
};

// Starts with the second press. A release makes it a double tap; a long hold or a quick move makes
// it a drag.
class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap(int32_t dev, Point pos) : CGestureTap(2, dev, pos, pos) {}

    void Update(int64_t now) override
    {
        Track();
        if (!Held()) {
            Collect(kGestureDoubleTap, float(position.x), float(position.y), false);
            Post(kGestureDoubleTap, PostEvent(position, previous));
            state = -1;
            return;
        }
        if (Undecided(now))
            return;
        // Without counting, the first tap was held back and is posted now that no double tap can
        // follow. With counting, CGestureTap has already posted it and starts the drag itself, so
        // doing it here would double both.
        if (!g_GestureSettings.tapCount) {
            Gesture_Add(new CGestureDrag(device, startPosition), now);
            PostTap(startPosition, previous, 1);
        }
        state = -1;
    }
};

void CGestureTap::Counting(int64_t now)
{
    // State 0 reports the first tap, 1 waits for another press, and 2 waits for that press to be
    // released. startTime is restarted at each change, so every wait is timed from its own
    // beginning.
    if (state == 0) {
        tapCount = 1;
        PostTap(position, previous, 1);
        state = 1;
        startTime = now;
        return;
    }
    if (state == 1) {
        if (now - startTime > g_GestureSettings.doubleTapTime) {
            state = -1;
        } else if (Held()) {
            if (NearStart()) {
                startTime = now;
                state = 2;
                // A double tap belongs to the second press alone. Three quick taps post counts 1,
                // 2 and 3 but one double tap.
                if (tapCount == 1)
                    Gesture_Add(new CGestureDoubleTap(device, position), now);
            } else {
                // A press too far away ends the series. The device is then free, and single-finger
                // detection treats the press as a new gesture in the same frame.
                state = -1;
            }
        }
        return;
    }
    if (Held()) {
        // Undecided measures from startTime, which was set when this press began.
        if (!Undecided(now)) {
            Gesture_Add(new CGestureDrag(device, startPosition), now);
            state = -1;
        }
        return;
    }
    ++tapCount;
    PostTap(position, previous, tapCount);
    state = 1;
    startTime = now;
}

void CGestureTap::NotCounting(int64_t now)
{
    // startTime is the release of the first press. With a double tap time of 160000, a lone tap is
    // posted in the first frame more than 0.16 seconds later.
    if (now - startTime <= g_GestureSettings.doubleTapTime) {
        if (!Held())
            return;
        if (NearStart())
            Gesture_Add(new CGestureDoubleTap(device, position), now);
        else
            PostTap(position, previous, 1);
        state = -1;
        return;
    }
    PostTap(position, previous, 1);
    state = -1;
}

// The first stage of a press. It posts no events itself but hands over to a tap or a drag, which
// is updated later in the same frame and can post at once.
class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown(int32_t dev, Point pos) : CSingleFingerGesture(0, dev, pos, pos) {}

    void Update(int64_t now) override
    {
        Track();
        // Release is tested first, so a press let go before it was settled becomes a tap.
        if (!Held()) {
            Gesture_Add(new CGestureTap(1, device, position, startPosition), now);
            state = -1;
        } else if (!Undecided(now)) {
            // The drag begins at the press position, not where the finger is when the press is
            // settled.
            Gesture_Add(new CGestureDrag(device, startPosition), now);
            state = -1;
        }
    }
};

}  // namespace

void Gesture_DetectSingleFinger(int64_t now)
{
    for (int32_t device = 0; device < kInputDevices; ++device) {
        if (!IO_ButtonDown(1, device))
            continue;
        bool taken = false;
        // Pairs count too, as does a tap waiting for its second press: that press must reach the
        // waiting gesture and not start another one.
        for (const CGesture* g : Gesture_List())
            taken = taken || g->HasDevice(device);
        if (!taken)
            Gesture_Add(new CGestureUnknown(device, {Device_GetMouseRawX(device), Device_GetMouseRawY(device)}), now);
    }
}
