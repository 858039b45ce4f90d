// The cameras' room hooks: view cameras made and cloned from a room's views, and the
// placeholder instance a room's start makes and its end frees.
#include "render/cameras/camera.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/render_install.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The camera manager is reached through static calls and outlives a test, so it is cleared on both
// sides: no camera is carried in or left behind.
class CameraState : public ::testing::Test {
protected:
    void SetUp() override { CCameraManager::Clear(); }
    void TearDown() override { CCameraManager::Clear(); }
};

TEST_F(CameraState, RoomHooksMakeViewCamerasAndThePlaceholder)
{
    const bool savedVersion = g_GameHeader.version2;
    g_GameHeader.version2 = true;
    Cameras_Install();
    Cameras_Install();   // a second start-up keeps one link in the chain
    Render_InstallWorldAnswers();

    CRoomView view{};
    // The view centre lies at x = 8 + 200 / 2 = 108, the value expected below in the inverse view
    // matrix.
    view.viewX = 8, view.viewY = 4, view.viewW = 200, view.viewH = 100;
    view.hspeed = 3, view.vspeed = -1, view.hborder = 40, view.follow = 2;
    const int32_t id = g_RoomWorld.createCameraFromView(view);
    const CCamera* c = CCameraManager::GetCamera(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->viewWidth, 200);
    EXPECT_EQ(c->speedX, 3);
    EXPECT_EQ(c->borderX, 40);
    EXPECT_EQ(c->target, 2);
    EXPECT_NEAR(c->invViewMat.m[12], 108, 0.01) << "looking at the view centre";
    // The clone must get an id of its own while keeping the source's view matrix.
    const int32_t clone = g_RoomWorld.cloneCamera(id);
    ASSERT_NE(clone, id);
    EXPECT_EQ(CCameraManager::GetCamera(clone)->viewMat.m[12], c->viewMat.m[12]);
    // No camera has the id 99, and cloning an unknown id answers -1.
    EXPECT_EQ(g_RoomWorld.cloneCamera(99), -1);

    auto room = std::make_unique<CRoom>();
    // With -1 everywhere else, view 3 is the only one that names a camera.
    for (CRoomView& v : room->views) v.cameraId = -1;
    room->views[3].cameraId = clone;
    g_CurrentRoom = room.get();
    g_GameLoopHooks.roomStarted(room.get());
    ASSERT_NE(CCameraManager::GetPlaceholder(), nullptr);
    // Slots are numbered one past the view index, so views[3] is found in slot 4.
    EXPECT_EQ(CCameraManager::ViewSlot(4), CCameraManager::GetCamera(clone));
    g_GameLoopHooks.roomEnding(room.get());
    EXPECT_EQ(CCameraManager::GetPlaceholder(), nullptr);

    g_RoomWorld.destroyCamera(clone);
    EXPECT_EQ(CCameraManager::GetCamera(clone), nullptr);
    // The room is owned by this test's unique_ptr, so the global must let go of it before the test
    // returns.
    g_CurrentRoom = nullptr;
    g_GameHeader.version2 = savedVersion;
}

}  // namespace
