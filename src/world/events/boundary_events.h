// The boundary pass after motion: "Outside Room" (once per exit), "Intersect Boundary" (every
// step the box crosses the room's edge), and per visible view "Outside View n" and "Boundary
// View n", with rotated views and version-2 cameras tested as quadrilaterals.
#pragma once

#include <cstdint>

#include "world/collision/bbox_sprite.h"

// Other-event subtypes of the pass.
constexpr int32_t kOtherOutsideRoom = 0;
constexpr int32_t kOtherIntersectBoundary = 1;
constexpr int32_t kOtherOutsideView0 = 40;
constexpr int32_t kOtherBoundaryView0 = 50;

// What the pass needs of the cameras, which are built above the game world; installed at
// start-up. Null, or an answer of false: the view has no camera.
struct BoundaryCameraLink {
    // Brings a changed camera up to date and copies its inverse view-projection matrix.
    bool (*inverseViewProjection)(int32_t cameraId, float m[16]);
};
extern BoundaryCameraLink g_BoundaryCameraLink;

// One view's area: its integer rectangle and, when it is rotated or comes from a camera, its
// four corners (a convex quadrilateral).
struct ViewArea {
    int32_t left, top, right, bottom;
    float corners[8];
    bool quadrilateral;
};

struct CRoomView;

// The area of a room view: its rectangle, turned about its centre by its angle; in version-2
// games the area its camera sees (an empty rectangle at the origin without a camera).
ViewArea Boundary_ViewArea(const CRoomView& view, bool version2);

// The view tests on an instance's box: wholly outside the view ("Outside View"), and crossing
// its border ("Boundary View"); for an instance without a shape, its position point outside.
bool Boundary_BoxOutsideView(const ViewArea& area, const BoundingBox& box);
bool Boundary_BoxCrossesView(const ViewArea& area, const BoundingBox& box);
bool Boundary_PointOutsideView(const ViewArea& area, float x, float y);

// The pass itself (the frame step's boundary phase).
void HandleOther();
