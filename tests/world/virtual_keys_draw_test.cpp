// The virtual keys' drawing link as the world's input install fills it: visible keys go into
// the renderer's vertex batch as white triangles.
#include <gtest/gtest.h>

#include "platform/input/input_state.h"
#include "platform/input/virtual_keys.h"
#include "render/backend/vertex_batch.h"
#include "vm/values/constants.h"
#include "world/input/input_install.h"

#include <cstring>

namespace {

// Every test begins with a zeroed input frame, a fresh key table and no touches. Teardown frees
// the table and constants and empties the drawing link, because all of these are globals that
// outlive a test.
class VirtualKeys : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&g_InputFrame, 0, sizeof g_InputFrame);
        VirtualKey_FreeTable();
        VirtualKey_CreateTable();
        VirtualKey_ClearTouches();
        Constant_InitBuiltins(false, false, false);
    }
    void TearDown() override
    {
        VirtualKey_FreeTable();
        Constant_Free();
        g_VirtualKeyRender = {};
    }
};

TEST_F(VirtualKeys, TheInstalledLinkDrawsIntoTheVertexBatch)
{
    // The link is emptied first, so what is drawn below can only come through the functions
    // Input_Install puts there.
    g_VirtualKeyRender = {};
    Input_Install();
    Graphics_ResetBatch();
    VirtualKey_SetVisible(VirtualKey_Add(0, 0, 5, 5, 65) - 1, true);
    VirtualKey_SetVisible(VirtualKey_Add(9, 9, 5, 5, 66) - 1, true);
    IO_DrawVirtualKeys();
    const BatchView batch = Graphics_BatchView();
    // Two visible keys of two triangles each make 2 x 2 x 3 = 12 vertices, so index 11 below is
    // the last.
    EXPECT_EQ(batch.count, 12);
    EXPECT_EQ(batch.kind, kPrimTriangleList);
    EXPECT_EQ(batch.format, kFormatTextured);
    EXPECT_EQ(reinterpret_cast<const TexturedVertex*>(batch.storage)[11].colour, 0xFFFFFFFFu);
    Graphics_ResetBatch();
}

}  // namespace
