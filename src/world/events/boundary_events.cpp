// The boundary events pass.
#include "world/events/boundary_events.h"

#include <algorithm>
#include <cmath>

#include "world/events/event_list.h"
#include "world/events/event_pass.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"

// Performs the boundary events for the instances of the current room. HandleOther runs two walks
// against the room's edges, then works out the area of each visible view once and walks the view
// events, the outside ones for all views before the border ones. The walks hand each instance to a
// small visitor, whose data pointer carries the room or a ViewWalk. Instances with a shape are
// tested by their bounding box, the others by their position.
BoundaryCameraLink g_BoundaryCameraLink = {};

namespace {

bool HasShape(const CInstance* instance)
{
    // The info is thrown away; only the answer counts. The mask sprite is asked only when the
    // drawn sprite gives none.
    SpriteCollisionInfo info;
    return Sprite_CollisionInfo(instance->i_spriteindex, &info) || Sprite_CollisionInfo(instance->i_maskindex, &info);
}

const BoundingBox& Box(CInstance* instance)
{
    // An event earlier in the pass may have moved the instance, so a dirty box is recomputed
    // before it is read.
    if (instance->i_bboxdirty)
        instance->Compute_BoundingBox(true);
    return instance->i_bbox;
}

void Perform(CInstance* instance, int32_t subtype) { PerformInstanceEvent(instance, instance, kEventOther, subtype); }

// ---- the room ----

// Whether the instance lies beyond the room: wholly outside it, or (crossing) with any edge of
// its box beyond the room's. Without a shape both ask where its position point lies.
bool BeyondRoom(CInstance* instance, const CRoom* room, bool wholly)
{
    if (!HasShape(instance)) {
        // A point on the edge still counts as in the room: with a width of 640, x = 640 is inside
        // and 640.5 is beyond.
        const float w = float(room->width), h = float(room->height);
        return instance->i_x < 0 || instance->i_x > w || instance->i_y < 0 || instance->i_y > h;
    }
    const BoundingBox& b = Box(instance);
    if (wholly)
        return b.right < 0 || b.left > room->width || b.bottom < 0 || b.top > room->height;
    // This also holds for a box wholly outside. In a room 640 wide, a box from 630 to 650 crosses
    // but is not wholly outside, while one from 650 to 670 passes both tests.
    return b.left < 0 || b.right > room->width || b.top < 0 || b.bottom > room->height;
}

void OutsideRoom(CInstance* instance, void* data)
{
    if (!BeyondRoom(instance, static_cast<const CRoom*>(data), true)) {
        // Coming back clears the flag, which arms the event for the next exit.
        instance->i_outsideroom = false;
    } else if (!instance->i_outsideroom) {
        Perform(instance, kOtherOutsideRoom);
        // Set even if the event moved the instance back in; the next pass that finds it inside
        // clears it.
        instance->i_outsideroom = true;
    }
}

void IntersectBoundary(CInstance* instance, void* data)
{
    if (BeyondRoom(instance, static_cast<const CRoom*>(data), false))
        Perform(instance, kOtherIntersectBoundary);
}

// ---- view areas ----

void Bounds(ViewArea& a)
{
    float minX = a.corners[0], maxX = a.corners[0], minY = a.corners[1], maxY = a.corners[1];
    for (int k = 1; k < 4; ++k) {
        minX = std::min(minX, a.corners[2 * k]);
        maxX = std::max(maxX, a.corners[2 * k]);
        minY = std::min(minY, a.corners[2 * k + 1]);
        maxY = std::max(maxY, a.corners[2 * k + 1]);
    }
    // The conversion drops the fraction toward zero: corners from 10.9 to 330.9 give 10 to 330.
    a.left = int32_t(minX);
    a.top = int32_t(minY);
    a.right = int32_t(maxX);
    a.bottom = int32_t(maxY);
}

void SetCorner(ViewArea& a, int k, float x, float y)
{
    a.corners[2 * k] = x;
    a.corners[2 * k + 1] = y;
}

// Which side of edge k of the quadrilateral a point lies on: above 0 inside, below 0 outside,
// 0 on the edge's line.
float Side(const ViewArea& a, int k, float px, float py)
{
    const float* c = a.corners;
    // The remainder closes the shape: edge 3 runs from corner 3 back to corner 0.
    const int n = (k + 1) % 4;
    const float ex = c[2 * n] - c[2 * k], ey = c[2 * n + 1] - c[2 * k + 1];
    // For the square (0,0), (10,0), (10,10), (0,10) and edge 0, the point (5,3) gives 10 * 3 = 30,
    // inside, and (5,-1) gives -10, outside.
    const float cross = ex * (py - c[2 * k + 1]) - ey * (px - c[2 * k]);
    // The winding of the corners decides which sign lies inside.
    const float winding = (c[2] - c[0]) * (c[5] - c[1]) - (c[3] - c[1]) * (c[4] - c[0]);
    return winding >= 0 ? cross : -cross;
}

bool MissesRectangle(const ViewArea& a, const BoundingBox& b)
{
    // Touching is not missing: for a view from 0 to 320, a box starting at 320 still meets it and
    // one starting at 321 does not.
    return b.right < a.left || b.left > a.right || b.bottom < a.top || b.top > a.bottom;
}

// True when some edge has none of the box's corners strictly inside it.
bool BoxApart(const ViewArea& a, const BoundingBox& b)
{
    const float xs[4] = {float(b.left), float(b.right), float(b.right), float(b.left)};
    const float ys[4] = {float(b.top), float(b.top), float(b.bottom), float(b.bottom)};
    // These are the separating lines along the quadrilateral's edges. Those along the box's own
    // sides are covered by MissesRectangle, so an overlap is certain only after both tests.
    for (int k = 0; k < 4; ++k) {
        bool anyInside = false;
        for (int i = 0; i < 4 && !anyInside; ++i)
            anyInside = Side(a, k, xs[i], ys[i]) > 0;
        if (!anyInside)
            return true;
    }
    return false;
}

bool BoxCrossesEdge(const ViewArea& a, const BoundingBox& b)
{
    const float xs[4] = {float(b.left), float(b.right), float(b.right), float(b.left)};
    const float ys[4] = {float(b.top), float(b.top), float(b.bottom), float(b.bottom)};
    // One box corner beyond one edge line is enough, which is also true of a box far away; the
    // caller must rule that out with BoxApart first.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i)
            if (Side(a, k, xs[i], ys[i]) < 0)
                return true;
    return false;
}

// The data of one view walk: the area to test against and the event to perform, whose subtype
// already includes the view number.
struct ViewWalk {
    const ViewArea* area;
    int32_t subtype;
};

void OutsideView(CInstance* instance, void* data)
{
    const ViewWalk& w = *static_cast<const ViewWalk*>(data);
    // No state is kept between steps, so the event repeats in each pass that finds the instance
    // outside.
    const bool outside = HasShape(instance) ? Boundary_BoxOutsideView(*w.area, Box(instance))
                                            : Boundary_PointOutsideView(*w.area, instance->i_x, instance->i_y);
    if (outside)
        Perform(instance, w.subtype);
}

void BoundaryView(CInstance* instance, void* data)
{
    const ViewWalk& w = *static_cast<const ViewWalk*>(data);
    // An instance without a shape has no box to cross the border and never gets this event.
    if (HasShape(instance) && Boundary_BoxCrossesView(*w.area, Box(instance)))
        Perform(instance, w.subtype);
}

}  // namespace

bool Boundary_BoxOutsideView(const ViewArea& a, const BoundingBox& b)
{
    return MissesRectangle(a, b) || (a.quadrilateral && BoxApart(a, b));
}

bool Boundary_BoxCrossesView(const ViewArea& a, const BoundingBox& b)
{
    // A box that does not meet the view cannot cross its border, unlike the room test, where being
    // outside counts as crossing.
    if (MissesRectangle(a, b))
        return false;
    if (!a.quadrilateral)
        return !(b.right < a.right && b.left > a.left && b.bottom < a.bottom && b.top > a.top);
    return !BoxApart(a, b) && BoxCrossesEdge(a, b);
}

bool Boundary_PointOutsideView(const ViewArea& a, float x, float y)
{
    if (x < float(a.left) || x > float(a.right) || y < float(a.top) || y > float(a.bottom))
        return true;
    // For a plain rectangle the condition fails at once and the test above decides alone.
    for (int k = 0; k < 4 && a.quadrilateral; ++k)
        if (Side(a, k, x, y) < 0)
            return true;
    return false;
}

ViewArea Boundary_ViewArea(const CRoomView& v, bool version2)
{
    ViewArea a = {};
    if (version2) {
        float m[16];
        if (g_BoundaryCameraLink.inverseViewProjection == nullptr ||
            !g_BoundaryCameraLink.inverseViewProjection(v.cameraId, m))
            return a;
        // The corners of clip space, brought into the room by the inverse matrix. Depth is left
        // out and nothing is divided by w, which fits a projection without perspective.
        const float clip[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int k = 0; k < 4; ++k) {
            const float u = clip[k][0], w = clip[k][1];
            SetCorner(a, k, u * m[0] + w * m[4] + m[12], u * m[1] + w * m[5] + m[13]);
        }
        Bounds(a);
        a.quadrilateral = true;
        return a;
    }
    if (!(v.angle > 0.0001f)) {
        a.left = int32_t(std::lrint(v.viewX));
        a.top = int32_t(std::lrint(v.viewY));
        // The sum is rounded, not its parts: x = 0.4 and width 320.4 give 321, where rounding each
        // first would give 320.
        a.right = int32_t(std::lrint(v.viewX + v.viewW));
        a.bottom = int32_t(std::lrint(v.viewY + v.viewH));
        SetCorner(a, 0, float(a.left), float(a.top));
        SetCorner(a, 1, float(a.right), float(a.top));
        SetCorner(a, 2, float(a.right), float(a.bottom));
        SetCorner(a, 3, float(a.left), float(a.bottom));
        return a;
    }
    const float theta = v.angle * -0.017453292f;
    const float s = std::sin(theta), c = std::cos(theta);
    const float hw = v.viewW * 0.5f, hh = v.viewH * 0.5f;
    const float cx = v.viewX + hw, cy = v.viewY + hh;
    // The corners start at the bottom left of the unturned view and go by bottom right and top
    // right, so the winding is negative and Side flips its sign. A 320 by 240 view at the origin,
    // turned by 90 degrees, spans about 40 to 280 across and -40 to 280 down.
    SetCorner(a, 0, cx - c * hw + s * hh, cy + s * hw + c * hh);
    SetCorner(a, 1, cx + c * hw + s * hh, cy - s * hw + c * hh);
    SetCorner(a, 2, cx + c * hw - s * hh, cy - s * hw - c * hh);
    SetCorner(a, 3, cx - c * hw - s * hh, cy + s * hw - c * hh);
    Bounds(a);
    a.quadrilateral = true;
    return a;
}

void HandleOther()
{
    CRoom* room = g_CurrentRoom;
    if (room == nullptr)
        return;
    EventPass_Walk(kEventOther, kOtherOutsideRoom, OutsideRoom, room);
    // This walk takes a stamp of its own, so an instance made during the walk before can take part
    // in it.
    EventPass_Walk(kEventOther, kOtherIntersectBoundary, IntersectBoundary, room);

    ViewArea areas[kRoomSlots];
    // Fixed before the view events run: a view that an event switches on has no area yet and must
    // wait for the next pass.
    bool shown[kRoomSlots] = {};
    for (int32_t n = 0; n < kRoomSlots; ++n) {
        shown[n] = room->viewsEnabled && room->views[n].visible;
        if (shown[n])
            areas[n] = Boundary_ViewArea(room->views[n], g_GameHeader.version2);
    }
    const int32_t firsts[2] = {kOtherOutsideView0, kOtherBoundaryView0};
    void (*const visits[2])(CInstance*, void*) = {OutsideView, BoundaryView};
    for (int pass = 0; pass < 2; ++pass) {
        // One stamp for all views, so an instance made by the event of one view is not visited for
        // the next; the border pass takes a new stamp and does reach it.
        const int64_t stamp = EventPass_TakeStamp();
        for (int32_t n = 0; n < kRoomSlots; ++n) {
            // View 3, for example, gives subtype 43 in the first pass and 53 in the second.
            const int32_t subtype = firsts[pass] + n;
            // The room may have ended, or its views changed, in an event of this pass.
            if (g_CurrentRoom != room || !shown[n] || !room->viewsEnabled || !room->views[n].visible ||
                EventList_Count(kEventOther, subtype) == 0)
                continue;
            ViewWalk walk = {&areas[n], subtype};
            EventPass_WalkAt(kEventOther, subtype, stamp, visits[pass], &walk);
        }
    }
}
