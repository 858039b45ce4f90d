// The view tests of the boundary pass: the area of an unrotated view, of one turned by 45
// degrees (a diamond inside its bounding rectangle) and of a version-2 view through a real
// camera, and which boxes and points count as outside a view or crossing its border.
#include <gtest/gtest.h>

#include "render/cameras/camera.h"
#include "sim/sim_install.h"
#include "world/events/boundary_events.h"
#include "world/rooms/room.h"

namespace {

CRoomView View(float x, float y, float w, float h, float angle)
{
    CRoomView v = {};
    v.visible = true;
    v.viewX = x, v.viewY = y, v.viewW = w, v.viewH = h;
    v.angle = angle;
    v.cameraId = -1;
    return v;
}

struct BoxCase {
    const char* what;
    BoundingBox box;
    bool outside, crosses;
};

void ExpectBoxes(const ViewArea& area, const std::vector<BoxCase>& cases)
{
    for (const BoxCase& c : cases) {
        EXPECT_EQ(Boundary_BoxOutsideView(area, c.box), c.outside) << c.what;
        EXPECT_EQ(Boundary_BoxCrossesView(area, c.box), c.crosses) << c.what;
    }
}

TEST(BoundaryViews, UnrotatedView)
{
    const ViewArea a = Boundary_ViewArea(View(0.4f, 0, 100, 100.6f, 0), false);
    EXPECT_FALSE(a.quadrilateral);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.right, 100);
    EXPECT_EQ(a.bottom, 101);
    ExpectBoxes(a, {
        {"inside", {10, 10, 20, 20}, false, false},
        {"on the left edge", {0, 10, 20, 20}, false, true},
        {"across the right edge", {90, 10, 110, 20}, false, true},
        {"beyond the top", {10, -20, 20, -1}, true, false},
        {"touching from outside", {-20, 10, 0, 20}, false, true},
    });
    EXPECT_FALSE(Boundary_PointOutsideView(a, 100, 50));
    EXPECT_TRUE(Boundary_PointOutsideView(a, 100.5f, 50));
}

TEST(BoundaryViews, ViewTurnedBy45Degrees)
{
    // A 200 x 200 view centred on (200, 200): a diamond with its corners 141 pixels from the centre.
    const ViewArea a = Boundary_ViewArea(View(100, 100, 200, 200, 45), false);
    ASSERT_TRUE(a.quadrilateral);
    EXPECT_EQ(a.left, 58);
    EXPECT_EQ(a.top, 58);
    EXPECT_EQ(a.right, 341);
    EXPECT_EQ(a.bottom, 341);
    ExpectBoxes(a, {
        {"wholly inside", {190, 190, 210, 210}, false, false},
        {"straddling the upper left edge", {110, 110, 150, 150}, false, true},
        {"in the rectangle's corner, outside the diamond", {60, 60, 80, 80}, true, false},
        {"beyond the rectangle", {400, 400, 410, 410}, true, false},
        {"round the whole diamond", {0, 0, 400, 400}, false, true},
    });
    EXPECT_FALSE(Boundary_PointOutsideView(a, 200, 200));
    EXPECT_TRUE(Boundary_PointOutsideView(a, 70, 70)) << "inside the rectangle, outside the diamond";
    EXPECT_TRUE(Boundary_PointOutsideView(a, 400, 0));
}

TEST(BoundaryViews, VersionTwoViewsSeeThroughTheirCamera)
{
    Sim_Install();
    CCamera* camera = CCameraManager::CreateCamera();
    ASSERT_NE(camera, nullptr);
    camera->viewX = 40, camera->viewY = 20, camera->viewWidth = 320, camera->viewHeight = 240;
    camera->changed = true;
    CRoomView v = View(0, 0, 0, 0, 0);
    v.cameraId = camera->id;
    const ViewArea a = Boundary_ViewArea(v, true);
    EXPECT_TRUE(a.quadrilateral);
    // Clip (-1, +1) lies at the view's bottom left: the corners wind the other way round.
    EXPECT_NEAR(a.corners[0], 40, 1e-3);
    EXPECT_NEAR(a.corners[1], 260, 1e-3);
    EXPECT_NEAR(a.corners[4], 360, 1e-3);
    EXPECT_NEAR(a.corners[5], 20, 1e-3);
    ExpectBoxes(a, {
        {"inside", {100, 100, 120, 120}, false, false},
        {"across the right edge", {350, 100, 370, 120}, false, true},
        {"left of the view", {0, 100, 30, 120}, true, false},
    });

    camera->angle = 90;
    camera->changed = true;
    const ViewArea turned = Boundary_ViewArea(v, true);
    EXPECT_NEAR(turned.right - turned.left, 240, 1);
    EXPECT_NEAR(turned.bottom - turned.top, 320, 1);
    CCameraManager::DestroyCamera(camera->id);

    const ViewArea none = Boundary_ViewArea(v, true);
    EXPECT_EQ(none.left, 0);
    EXPECT_EQ(none.right, 0);
    ExpectBoxes(none, {{"a view without a camera is the empty rectangle", {10, 10, 20, 20}, true, false}});
}

}  // namespace
