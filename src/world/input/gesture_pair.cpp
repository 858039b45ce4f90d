// Two-finger gestures: pinches (the fingers move towards or away from each other) and
// rotations (the line between them turns).
#include "world/input/gesture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "data/ds_native.h"
#include "render/state/window_mapping.h"
#include "world/rooms/room_draw.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegrees = 57.295776f;

// Angle of the line (dx, dy) in 0..2pi, 0 pointing down the screen.
float LineAngle(float dx, float dy)
{
    // The line must not have zero length, or the divisions below give NaN; callers test for that
    // first.
    const float length = std::sqrt(dx * dx + dy * dy);
    // Rounding can push the quotient just past 1, where acos would return NaN, hence the clamp.
    float a = std::acos(std::clamp(dy / length, -1.0f, 1.0f));
    // acos covers 0..pi, so lines pointing left are mirrored into the other half. (1, 0) gives
    // pi/2, and (-1, 0) gives 2pi - pi/2 = 3pi/2.
    if (dx / length < 0)
        a = 2 * kPi - a;
    return a;
}

// Turns the difference of two LineAngle results into the short way round. Both lie in 0..2pi, so
// one correction is enough: from 350 to 10 degrees the raw -340 becomes +20.
float Wrap(float step)
{
    if (step > kPi)
        step -= 2 * kPi;
    else if (step < -kPi)
        step += 2 * kPi;
    return step;
}

// A copy of one touch's state for a single update. The defaults stand for a touch that no longer
// exists: released, so the gesture ends.
struct Finger {
    int32_t device = -1;
    int32_t x = 0, y = 0;
    float ix = 0, iy = 0;
    bool released = true;
    bool moved = false;     // its latest sample lies elsewhere than the one before
};

// A lifted touch stays findable for the frame in which it is marked released, so an end event can
// still carry its last position.
Finger ReadFinger(int32_t touchId)
{
    Finger f;
    const Touch* t = Touch_FindById(touchId);
    if (t == nullptr)
        return f;
    f.device = t->device;
    f.released = t->released;
    if (const GestureSample* s = t->Latest()) {
        f.x = s->x, f.y = s->y, f.ix = s->ix, f.iy = s->iy;
        // Compares window pixels. With a single sample there is nothing to compare, and the finger
        // counts as not moved.
        const GestureSample* p = t->Previous();
        f.moved = p != nullptr && (p->x != s->x || p->y != s->y);
    }
    return f;
}

// Base of both two-finger gestures. It keeps touch ids and looks them up at each use, because
// Touch_UpdateAll deletes touches while a gesture may still refer to them.
class CGesturePair : public CGesture {
public:
    CGesturePair(int32_t kindOf, int32_t a, int32_t b) : touch1(a), touch2(b) { kind = kindOf; }
    // Lets single-finger detection see that a device is busy in a pair. A touch already deleted
    // matches no device.
    bool HasDevice(int32_t device) const override
    {
        const Touch* a = Touch_FindById(touch1);
        const Touch* b = Touch_FindById(touch2);
        return (a && a->device == device) || (b && b->device == device);
    }
    bool HasTouch(int32_t touchId) const override { return touchId == touch1 || touchId == touch2; }
    int32_t GetTouchCount() const override { return 2; }

protected:
    // The map of a two-finger event: centre names "midpoint"/"pivot", value names
    // "relativescale"/"absolutescale" or "relativeangle"/"absoluteangle".
    int32_t PostEvent(const Finger& f1, const Finger& f2, const char* centre, float cx, float cy, const char* value,
                      double relative, double absolute) const
    {
        int32_t r1x = 0, r1y = 0, r2x = 0, r2y = 0, rcx = 0, rcy = 0;
        Gesture_MapToRoom(view, f1.x, f1.y, &r1x, &r1y);
        Gesture_MapToRoom(view, f2.x, f2.y, &r2x, &r2y);
        // The room position uses the centre cut to whole pixels, while the raw and GUI ones keep
        // the half: x of 100 and 205 gives 152.5 raw but maps 152 to the room.
        Gesture_MapToRoom(view, int32_t(cx), int32_t(cy), &rcx, &rcy);
        float g1x = 0, g1y = 0, g2x = 0, g2y = 0, gcx = 0, gcy = 0;
        Display_WindowToGUI(float(f1.x), float(f1.y), &g1x, &g1y);
        Display_WindowToGUI(float(f2.x), float(f2.y), &g2x, &g2y);
        Display_WindowToGUI(cx, cy, &gcx, &gcy);
        const std::string c = centre;
        // The array keeps the built names alive while the call below uses their c_str pointers.
        // For a pinch they run from "midpointX" to "absolutescale".
        const std::string k[] = {c + "X", c + "Y", "raw" + c + "X", "raw" + c + "Y", "gui" + c + "X", "gui" + c + "Y",
                                 std::string("relative") + value, std::string("absolute") + value};
        // The count must follow the list: three ids, six coordinates for each finger, six for the
        // centre and two values make 23. The map's id goes to Post, and DeleteEvents destroys the
        // map later.
        return DsMap_CreateWithPairsOrEnd(
            23, "gesture", double(id), nullptr, "touch1", double(f1.device), nullptr, "touch2", double(f2.device),
            nullptr, "posX1", double(r1x), nullptr, "posY1", double(r1y), nullptr, "rawposX1", double(f1.x), nullptr,
            "rawposY1", double(f1.y), nullptr, "guiposX1", double(g1x), nullptr, "guiposY1", double(g1y), nullptr,
            "posX2", double(r2x), nullptr, "posY2", double(r2y), nullptr, "rawposX2", double(f2.x), nullptr, "rawposY2",
            double(f2.y), nullptr, "guiposX2", double(g2x), nullptr, "guiposY2", double(g2y), nullptr, k[0].c_str(),
            double(rcx), nullptr, k[1].c_str(), double(rcy), nullptr, k[2].c_str(), double(cx), nullptr, k[3].c_str(),
            double(cy), nullptr, k[4].c_str(), double(gcx), nullptr, k[5].c_str(), double(gcy), nullptr, k[6].c_str(),
            relative, nullptr, k[7].c_str(), absolute, nullptr);
    }

    int32_t touch1, touch2;
    // Found once, at the first update. While it is -1, Gesture_MapToRoom maps without a view.
    int32_t view = -1;
};

// Moves from state 0 (announce the start) to 1 (follow the fingers) to -1 (finished, deleted by
// Gesture_Process). Kind 4 must equal the number Gesture_DetectPinch passes to ForEachPair.
class CGesturePinch : public CGesturePair {
public:
    CGesturePinch(int32_t a, int32_t b) : CGesturePair(4, a, b) {}

    void Update(int64_t) override
    {
        const Finger f1 = ReadFinger(touch1), f2 = ReadFinger(touch2);
        if (state == 0) {
            midX = float(f1.x + f2.x) / 2, midY = float(f1.y + f2.y) / 2;
            // The first call clears the list and the others append, so one list serves the whole
            // gesture. Later events go to the instances found at the starting midpoint, even after
            // the fingers have moved away.
            Collect(kGesturePinchIn, midX, midY, false);
            Collect(kGesturePinchOut, midX, midY, true);
            Collect(kGesturePinchStart, midX, midY, true);
            Collect(kGesturePinchEnd, midX, midY, true);
            // Distances are taken in inches on each axis, so screens with unequal horizontal and
            // vertical density still give true ratios.
            initial = last = Gesture_InchDistance(float(f2.x - f1.x), float(f2.y - f1.y));
            view = GR_Window_FindViewAt(int32_t(midX), int32_t(midY));
            Post(kGesturePinchStart, Map(f1, f2, 1, 1));
            state = 1;
            return;
        }
        if (f1.released || f2.released) {
            Post(kGesturePinchEnd, Map(f1, f2, 1, 1));
            state = -1;
            return;
        }
        if (!f1.moved && !f2.moved)
            return;
        const float d = Gesture_InchDistance(float(f2.x - f1.x), float(f2.y - f1.y));
        // Fingers that started on the same point have no distance to scale by, so the absolute
        // scale is given as 1.
        const float absolute = initial > 0 ? d / initial : 1.0f;
        if (!(last > 0))
            return;
        // Relative compares with the last measured distance, absolute with the first. With 2
        // inches at the start, 2.5 last and 3 now, relative is 1.2 and absolute 1.5, a pinch out.
        // A ratio of exactly 1 posts nothing.
        const float relative = d / last;
        last = d;
        if (relative > 1)
            Post(kGesturePinchOut, Map(f1, f2, relative, absolute));
        else if (relative < 1)
            Post(kGesturePinchIn, Map(f1, f2, relative, absolute));
    }

private:
    int32_t Map(const Finger& f1, const Finger& f2, float relative, float absolute) const
    {
        return PostEvent(f1, f2, "midpoint", midX, midY, "scale", relative, absolute);
    }

    // The midpoint is in window pixels and stays where the gesture began; the two distances are in
    // inches.
    float midX = 0, midY = 0, initial = 0, last = 0;
};

class CGestureRotate : public CGesturePair {
public:
    CGestureRotate(int32_t a, int32_t b) : CGesturePair(5, a, b) {}

    void Update(int64_t) override
    {
        const Finger f1 = ReadFinger(touch1), f2 = ReadFinger(touch2);
        // Inches rather than pixels, so unequal densities do not distort the angle.
        const float dx = f2.ix - f1.ix, dy = f2.iy - f1.iy;
        const bool apart = dx != 0 || dy != 0;
        if (state == 0) {
            pivotX = float(f1.x + f2.x) / 2, pivotY = float(f1.y + f2.y) / 2;
            Collect(kGestureRotating, pivotX, pivotY, false);
            Collect(kGestureRotateStart, pivotX, pivotY, true);
            Collect(kGestureRotateEnd, pivotX, pivotY, true);
            if (apart)
                lastAngle = LineAngle(dx, dy);
            view = GR_Window_FindViewAt(int32_t(pivotX), int32_t(pivotY));
            Post(kGestureRotateStart, Map(f1, f2, 0, 0));
            state = 1;
            return;
        }
        if (f1.released || f2.released) {
            // The end event reports no further step but the whole turn so far.
            Post(kGestureRotateEnd, Map(f1, f2, 0, total * kDegrees));
            state = -1;
            return;
        }
        // Fingers on the same point have no angle. lastAngle is kept, so the next step is measured
        // from the last known line.
        if (!apart)
            return;
        const float angle = LineAngle(dx, dy);
        if (angle == lastAngle)
            return;
        const float step = Wrap(angle - lastAngle);
        // Adding wrapped steps lets the total pass a full circle: two turns one way give 720
        // degrees, where the bare angle would be back at its start. Positive is anticlockwise on
        // the screen, from down through right to up.
        total += step;
        Post(kGestureRotating, Map(f1, f2, step * kDegrees, total * kDegrees));
        lastAngle = angle;
    }

private:
    int32_t Map(const Finger& f1, const Finger& f2, float relative, float absolute) const
    {
        return PostEvent(f1, f2, "pivot", pivotX, pivotY, "angle", relative, absolute);
    }

    // Both angles are in radians and become degrees just before posting.
    float pivotX = 0, pivotY = 0, lastAngle = 0, total = 0;
};

// Whether a gesture already holds the pair: one of the detection's kind with both touches, or
// any two-finger gesture with exactly one of them.
bool Claimed(int32_t kind, int32_t a, int32_t b)
{
    // If a pinch holds touches 1 and 2, the same pair may still start a rotation, but 1 with 3 is
    // refused and 3 with 4 is free. Single-finger gestures do not block a pair.
    for (const CGesture* g : Gesture_List()) {
        const bool hasA = g->HasTouch(a), hasB = g->HasTouch(b);
        if ((g->kind == kind && hasA && hasB) || (g->GetTouchCount() > 1 && hasA != hasB))
            return true;
    }
    return false;
}

// Visits each unordered pair of held, unclaimed touches once. A visitor may add a gesture: that
// grows the gesture list, not the touch list walked here, and Claimed then refuses overlapping
// pairs later in the same pass.
template <typename Visit>
void ForEachPair(int32_t kind, Visit&& visit)
{
    const std::vector<Touch*>& touches = Touch_List();
    for (size_t i = 0; i < touches.size(); ++i) {
        if (touches[i]->released)
            continue;
        for (size_t j = i + 1; j < touches.size(); ++j)
            if (!touches[j]->released && !Claimed(kind, touches[i]->id, touches[j]->id))
                visit(*touches[i], *touches[j]);
    }
}

struct Motion {
    float x = 0, y = 0, length = 0;
    float ux = 0, uy = 0;       // unit vector, only for a finger that moved
};

Motion MotionOf(const Touch& t)
{
    Motion m;
    if (const GestureSample* s = t.Latest()) {
        // Measured from the touch's first sample, which is stored outside the ring and so outlives
        // the overwriting of old samples.
        m.x = s->ix - t.first.ix, m.y = s->iy - t.first.iy;
        m.length = std::sqrt(m.x * m.x + m.y * m.y);
        if (m.length > 0)
            m.ux = m.x / m.length, m.uy = m.y / m.length;
    }
    return m;
}

float Radians(float degrees) { return degrees / kDegrees; }

}  // namespace

void Gesture_DetectPinch(int64_t now)
{
    const GestureSettings& s = g_GestureSettings;
    // Angles are compared through their cosines, where a smaller angle has a larger cosine. A 45
    // degree limit becomes 0.707, and a dot product of 0.9, about 26 degrees, lies inside it.
    const float cosT = std::cos(Radians(s.pinchAngleTowards)), cosA = std::cos(Radians(s.pinchAngleAway));
    const float cosO = std::cos(Radians(s.oppositeAngle)), p = s.pinchDistance;
    ForEachPair(4, [&](const Touch& t1, const Touch& t2) {
        const Motion m1 = MotionOf(t1), m2 = MotionOf(t2);
        // At least one finger must have gone further than the pinch distance from where it went
        // down.
        if (m1.length <= p && m2.length <= p)
            return;
        // Unit vector from the first finger to the second; it stays zero if they coincide, which
        // makes both values below zero.
        float nx = 0, ny = 0;
        if (const GestureSample *a = t1.Latest(), *b = t2.Latest(); a && b) {
            const float dx = b->ix - a->ix, dy = b->iy - a->iy, l = std::sqrt(dx * dx + dy * dy);
            if (l > 0)
                nx = dx / l, ny = dy / l;
        }
        // Cosine between a finger's motion and the direction to the other finger: 1 is straight
        // towards, -1 straight away. The second is negated because its way to the first runs
        // against n.
        const float towards1 = m1.ux * nx + m1.uy * ny;
        const float towards2 = -(m2.ux * nx + m2.uy * ny);
        bool pinch = false;
        // A finger that has hardly moved has no useful direction, so the moving one decides alone.
        if (m1.length < 0.001f || m2.length < 0.001f) {
            const float towards = m2.length < 0.001f ? towards1 : towards2;
            pinch = towards > cosT || towards < -cosA;
        } else {
            // When both move, their motions must be nearly opposite. With an opposite angle of 45
            // degrees the dot product has to be below -0.707; two fingers sliding the same way are
            // passed over.
            if (m1.ux * m2.ux + m1.uy * m2.uy >= -cosO)
                return;
            pinch = towards1 < -cosA || towards1 > cosT || towards2 < -cosA || towards2 > cosT;
        }
        if (pinch)
            Gesture_Add(new CGesturePinch(t1.id, t2.id), now);
    });
}

void Gesture_DetectRotate(int64_t now)
{
    const float r = Radians(g_GestureSettings.rotateAngle);
    // A game may set any time, down to the most negative one: the window's start saturates.
    int64_t w = 0;
    // With the start at INT64_MAX the newest samples already count as too old, so total stays 0
    // and a limit of zero or more finds no rotation.
    if (__builtin_sub_overflow(now, g_GestureSettings.rotateTime, &w))
        w = INT64_MAX;
    ForEachPair(5, [&](const Touch& t1, const Touch& t2) {
        float total = 0;
        int64_t earliest = now;
        if (!t1.Empty() && !t2.Empty()) {
            // Walks both rings from newest to oldest, adding up the turn of the line between the
            // fingers. head is the next slot to write, so the newest sample lies one before it;
            // adding kTouchRing keeps the remainder from going negative.
            int32_t i1 = (t1.head + kTouchRing - 1) % kTouchRing, i2 = (t2.head + kTouchRing - 1) % kTouchRing;
            bool remembered = false;
            float angle = 0;
            for (;;) {
                const GestureSample &s1 = t1.ring[i1], &s2 = t2.ring[i2];
                earliest = std::min(s1.time, s2.time);
                // Stops once both samples predate the window. One older sample may still pair with
                // a newer one.
                if (s1.time < w && s2.time < w)
                    break;
                const float dx = s2.ix - s1.ix, dy = s2.iy - s1.iy;
                if (dx != 0 || dy != 0) {
                    const float a = LineAngle(dx, dy);
                    if (remembered) {
                        const float step = Wrap(a - angle);
                        // Stops where the sum would cross zero. At 0.3 a step of -0.1 is accepted
                        // as a wobble, but -0.4 would give -0.1, so the walk ends with 0.3.
                        if (total * (total + step) < 0)
                            break;
                        total += step;
                    }
                    remembered = true;
                    angle = a;
                }
                // The newer sample steps back, or both when equal, which keeps the two rings close
                // in time: at 100 and 90 the first ring moves alone.
                const bool back1 = s1.time >= s2.time, back2 = s2.time >= s1.time;
                if ((back1 && i1 == t1.tail) || (back2 && i2 == t2.tail))
                    break;
                if (back1)
                    i1 = (i1 + kTouchRing - 1) % kTouchRing;
                if (back2)
                    i2 = (i2 + kTouchRing - 1) % kTouchRing;
            }
        }
        // The walk must reach back to the window's start, so touches younger than the rotate time,
        // or a time longer than the ring can remember, start nothing. total runs backwards in
        // time, hence its size alone is tested.
        if (earliest <= w && std::fabs(total) > r)
            Gesture_Add(new CGestureRotate(t1.id, t2.id), now);
    });
}
