// The device presents a frame only while the game world has no room switch pending (the
// world's answer to the renderer), on the recording GL table.
#include "render/recorded_support.h"

#include "render/backend/device.h"
#include "render/backend/vertex_batch.h"
#include "world/run/main_loop.h"
#include "world/rooms/render_install.h"

namespace {

class Device : public RecordedBackend {
protected:
    void SetUp() override
    {
        RecordedBackend::SetUp();
        RoomChangeRequest = -1;
        Render_InstallWorldAnswers();
    }
};

TEST_F(Device, FrameIsPresentedOnlyWithoutAPendingRoom)
{
    ASSERT_TRUE(Start());
    struct Case {
        int32_t request;
        bool present;
    } cases[] = {{-1, true}, {3, false}, {0, false}, {-100, true}};
    for (const Case& c : cases) {
        Graphics_BeginScene();
        Graphics_BeginScene();
        EXPECT_FALSE(g_Device.presentThisFrame);
        Quad(nullptr);
        RoomChangeRequest = c.request;
        Graphics_EndScene();
        EXPECT_EQ(g_Device.presentThisFrame, c.present) << c.request;
        EXPECT_EQ(Graphics_BatchView().kind, -1);
    }
    RoomChangeRequest = -1;
}

}  // namespace
