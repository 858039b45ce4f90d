// Which sprite draws reach the vertex batch: the view test against the world culling
// rectangle, and the switches that draw off-view frames anyway (the culling bypass, 3D mode,
// a version-2 game's perspective camera). Runs on the recording back end.
#include <gtest/gtest.h>

#include "assets/sprite.h"
#include "core/memory/memory.h"
#include "render/images/bitmap32.h"
#include "render/cameras/camera.h"
#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "render/recorded_support.h"
#include "render/state/render_settings.h"
#include "render/state/render_state.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

namespace {

// Draws a small sprite near and far outside a 64 x 64 culling rectangle and tells from the number
// of queued vertices whether the draw got through: 6 for one drawn frame, 0 for a culled one. The
// fixture fills the sprite by hand, then makes its textures, frame entries and culling radius.
// Queued empties the batch after counting, so a count covers only the draws since the one before.
// The switches under test are globals, so TearDown puts them back for the tests that follow.
class SpriteCulling : public RecordedBackend {
protected:
    void SetUp() override
    {
        RecordedBackend::SetUp();
        // A fatal failure here leaves SetUp early. googletest then skips the test body but still
        // runs TearDown, so TearDown has to cope with a sprite that was never filled.
        ASSERT_TRUE(Start());
        // A 6 x 8 run-time frame: culling radius 10 around the origin (0, 0).
        sprite.width = 6;
        sprite.height = 8;
        sprite.frameCount = sprite.bitmapCount = 3;
        sprite.bitmaps = static_cast<CBitmap32**>(MEMORY_ALLOC(sizeof(CBitmap32*) * 3));
        for (int i = 0; i < 3; ++i)
            sprite.bitmaps[i] = new CBitmap32(6, 8, 0xFFFFFFFFu);
        sprite.CreateTextures();
        sprite.BuildFrameEntries();
        sprite.ComputeCullRadius();
        g_GraphicsFrame.worldCull = CullRect{0, 0, 64, 64};
        g_GraphicsFrame.worldTransformChanged = false;
    }
    void TearDown() override
    {
        // The sprite and the textures go while the back end is still up; the base TearDown comes
        // last.
        sprite.Clear();
        g_D3D.cullBypass = false;
        g_GR_3DMode = false;
        g_RenderSettings.version2 = false;
        CCameraManager::Clear();
        Graphics_ResetBatch();
        GR_Texture_FreeAll();
        RecordedBackend::TearDown();
    }
    // Vertices queued since the last call.
    int Queued()
    {
        const int n = Graphics_BatchView().count;
        Graphics_ResetBatch();
        return n;
    }
    CSprite sprite;
};

TEST_F(SpriteCulling, TheRadiusDecidesAtTheEdge)
{
    // The corner farthest from the origin is (6, 8), and sqrt(36 + 64) = 10.
    ASSERT_EQ(sprite.cullRadius, 10);
    const struct {
        float x, xscale;
        bool drawn;
    } cases[] = {{-11, 1, false}, {-10, 1, true}, {-15, -2, true}, {-21, -2, false}, {74, 1, true}, {75, 1, false}};
    // A frame that only touches the rectangle is drawn: x -10 reaches 0 and x 74 starts at 64. The
    // radius grows with the size of the scale, not its sign: at -2 it is 20, so -15 reaches 5 but
    // -21 only -1.
    for (const auto& c : cases) {
        sprite.SpriteDraw(0, c.x, 30, c.xscale, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Queued(), c.drawn ? 6 : 0) << c.x << " " << c.xscale;
    }
    sprite.SpriteDrawSimple(0, -11, 30);
    EXPECT_EQ(Queued(), 0);
    sprite.SpriteDrawSimple(0, -10, 30);
    EXPECT_EQ(Queued(), 6);
}

TEST_F(SpriteCulling, SwitchesDrawOffViewFrames)
{
    g_D3D.cullBypass = true;
    sprite.SpriteDraw(0, -1000, 30, 1, 1, 0, 0xFFFFFF, 1);
    sprite.SpriteDrawSimple(0, -1000, 30);
    EXPECT_EQ(Queued(), 12) << "the bypass serves both draws";
    g_D3D.cullBypass = false;

    g_GR_3DMode = true;
    sprite.SpriteDraw(0, -1000, 30, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Queued(), 6);
    sprite.SpriteDrawSimple(0, -1000, 30);
    EXPECT_EQ(Queued(), 0) << "the quick draw still culls in 3D mode";
    g_GR_3DMode = false;

    CCamera* camera = CCameraManager::CreateCamera();
    CCameraManager::SetActiveCamera(camera->id);
    const struct {
        bool version2, is2D;
        int vertices;
    } cases[] = {{true, false, 6}, {true, true, 0}, {false, false, 0}};
    // Only version 2 together with a camera that is not 2D lifts the culling; either condition
    // alone leaves the frame culled.
    for (const auto& c : cases) {
        g_RenderSettings.version2 = c.version2;
        camera->is2D = c.is2D;
        sprite.SpriteDraw(0, -1000, 30, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Queued(), c.vertices) << c.version2 << " " << c.is2D;
    }
}

TEST_F(SpriteCulling, StretchedAndWrappedFrames)
{
    sprite.DrawStretched(-1, 0, 0, 0, 10, 0xFFFFFF, 1);
    EXPECT_EQ(Queued(), 0) << "width 0";
    sprite.DrawStretched(-1, 0, 0, 12, 16, 0xFFFFFF, 1);
    EXPECT_EQ(Queued(), 6) << "frame -1 is the last";
    // A frame without its texture reports and draws nothing.
    GR_Texture_Free(sprite.textures[1]);
    testing::internal::CaptureStdout();
    sprite.name = "spr_gone";
    // Frame 4 of 3 wraps to 1, the frame whose texture was just freed.
    sprite.SpriteDraw(4, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Queued(), 0);
    EXPECT_NE(out.find("Error attempting to draw sprite spr_gone\n"), std::string::npos) << out;
    sprite.name = nullptr;
}

}  // namespace
