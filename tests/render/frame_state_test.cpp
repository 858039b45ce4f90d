// The front end's frame layer and 3D state on the recording GL table: culling rectangles, mode
// switches, depth, the world stack and the order of transforms, and the projections.
#include "recorded_support.h"

#include "core/maths/matrix.h"
#include "render/backend/backend_states.h"
#include "render/threed/d3d_state.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/draw/primitives.h"
#include "render/draw/screen_clear.h"
#include "render/state/graphics_frame.h"
#include "render/state/render_state.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "render/state/render_settings.h"

#include <cmath>

namespace {

using FrameState = RecordedBackend;

// The unrotated case shows a one-pixel margin on the left and top only: x 10, y 20, w 100, h 50
// give left 9, top 19, right 110, bottom 70. A rotated view takes the box around the turned
// rectangle instead: 100 by 100 at 45 degrees has a half diagonal of 70.71 about the centre 50, so
// -20.71 and 120.71 truncate toward zero to -20 and 120. The angle 0.0005 still counts as
// unrotated, which the margin in its result gives away.
TEST_F(FrameState, CullRectangles)
{
    struct Case {
        float x, y, w, h, angle;
        CullRect want;
    } cases[] = {
        {10, 20, 100, 50, 0, {9, 19, 110, 70}},
        {0, 0, 100, 50, 180, {0, 0, 100, 50}},
        {10, 20, 100, 50, 0.0005f, {9, 19, 110, 70}},
        {0, 0, 100, 100, 45, {-20, -20, 120, 120}},
    };
    for (const Case& c : cases) {
        GR_SetCullRect(c.x, c.y, c.w, c.h, c.angle);
        const CullRect& r = g_GraphicsFrame.viewCull;
        EXPECT_EQ(r.left, c.want.left) << c.angle;
        EXPECT_EQ(r.top, c.want.top) << c.angle;
        EXPECT_EQ(r.right, c.want.right) << c.angle;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.angle;
    }
    // A plain cast of NaN or of a value outside int is undefined in C++, so the helper has to
    // answer by itself: NaN gives 0 and large values stop at the limits of int.
    EXPECT_EQ(GR_TruncToInt(std::nan("")), 0);
    EXPECT_EQ(GR_TruncToInt(1e20), 2147483647);
    EXPECT_EQ(GR_TruncToInt(-1e20), -2147483647 - 1);
}

// The world rectangle is the view rectangle carried back through the inverse of the world
// transform. With the world moved 100 to the right, the view's 9 to 110 covers world x from 9 -
// 100 = -91 to 110 - 100 = 10.
TEST_F(FrameState, WorldCullRectFollowsTheWorldTransform)
{
    ASSERT_TRUE(Start());
    GR_SetCullRect(10, 20, 100, 50, 0);
    GR_D3D_TransformSetIdentity();
    GR_UpdateWorldCullRect();
    EXPECT_EQ(g_GraphicsFrame.worldCull.left, 9);
    EXPECT_EQ(g_GraphicsFrame.worldCull.bottom, 70);
    GR_D3D_TransformSetTranslation(100, 0, 0);
    GR_UpdateWorldCullRect();
    EXPECT_EQ(g_GraphicsFrame.worldCull.left, -91);
    EXPECT_EQ(g_GraphicsFrame.worldCull.right, 10);
    GR_D3D_TransformSetIdentity();
}

TEST_F(FrameState, ModeSwitchAndDepth)
{
    ASSERT_TRUE(Start());
    g_RenderSettings.version2 = false;
    EXPECT_EQ(GR_D3D_SetMode(true), 1);
    GLRecorder_Clear();
    // The recorder was emptied after the first start, so a single GL call here would mean that the
    // repeated start resends state. The return value is still 1.
    EXPECT_EQ(GR_D3D_SetMode(true), 1);
    EXPECT_TRUE(g_GLRecorder.calls.empty()) << "the second start changes nothing";
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ZEnable), 1u);
    // In 3D mode a depth beyond the range is accepted but limited to 16000 either way. In 2D mode
    // the call below is refused, and the stored depth ends at 0 although it was -16000 before the
    // switch.
    EXPECT_TRUE(GR_D3D_SetDepth(20000));
    EXPECT_EQ(g_D3D.depth2D, 16000.0f);
    EXPECT_TRUE(GR_D3D_SetDepth(-20000));
    EXPECT_EQ(g_D3D.depth2D, -16000.0f);
    GR_D3D_SetMode(false);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ZEnable), 0u);
    EXPECT_FALSE(GR_D3D_SetDepth(50));
    EXPECT_EQ(g_D3D.depth2D, 0.0f);
}

TEST_F(FrameState, WorldStackHoldsFiftyOne)
{
    ASSERT_TRUE(Start());
    GR_D3D_TransformStackClear();
    EXPECT_FALSE(GR_D3D_TransformStackPop());
    EXPECT_FALSE(GR_D3D_TransformStackTop());
    EXPECT_FALSE(GR_D3D_TransformStackDiscard());
    // Each entry holds a different translation, so the pops can be told apart: 0 to 50 fill the
    // stack and the next push is refused.
    for (int i = 0; i < 51; i++) {
        GR_D3D_TransformSetTranslation(float(i), 0, 0);
        ASSERT_TRUE(GR_D3D_TransformStackPush()) << i;
    }
    EXPECT_FALSE(GR_D3D_TransformStackPush());
    // Popping makes the saved matrix current again. Sending the origin through it yields the
    // pushed translation, so x must run from 50 down to 0.
    for (int i = 50; i >= 0; i--) {
        ASSERT_TRUE(GR_D3D_TransformStackPop());
        float x = 0, y = 0, z = 0;
        GR_D3D_TransformVertex(&x, &y, &z);
        EXPECT_EQ(x, float(i));
    }
    EXPECT_FALSE(GR_D3D_TransformStackPop());
    EXPECT_TRUE(GR_D3D_TransformStackEmpty());
}

// With y pointing down, a turn of 90 degrees takes +x to -y. Translating first moves the origin to
// (10, 0), which then turns to (0, -10). Rotating first takes (1, 0) to (0, -1), which then moves
// to (10, -1). Swapping the order would change both results, so the cases catch an added transform
// that is multiplied on the wrong side.
TEST_F(FrameState, TransformsApplyInTheOrderAdded)
{
    ASSERT_TRUE(Start());
    struct Case {
        bool translateFirst;
        float px, wantX, wantY;
    } cases[] = {{true, 0, 0, -10}, {false, 1, 10, -1}};
    for (const Case& c : cases) {
        if (c.translateFirst) {
            GR_D3D_TransformSetTranslation(10, 0, 0);
            GR_D3D_TransformAddRotationZ(90);
        } else {
            GR_D3D_TransformSetRotationZ(90);
            GR_D3D_TransformAddTranslation(10, 0, 0);
        }
        float x = c.px, y = 0, z = 0;
        GR_D3D_TransformVertex(&x, &y, &z);
        EXPECT_NEAR(x, c.wantX, 1e-4) << c.translateFirst;
        EXPECT_NEAR(y, c.wantY, 1e-4) << c.translateFirst;
        EXPECT_NEAR(z, 0, 1e-4);
    }
}

// A room point through view and projection, to normalised device coordinates.
void Project(float x, float y, float& nx, float& ny)
{
    // Points are row vectors with z = 0 and w = 1, so the translation sits in elements 12 to 14
    // and the third row drops out of the sums.
    CMatrix wvp;
    Graphics_GetMatrix(kMatrixWorldViewProjection, wvp);
    float cx = x * wvp.m[0] + y * wvp.m[4] + wvp.m[12];
    float cy = x * wvp.m[1] + y * wvp.m[5] + wvp.m[13];
    float cw = x * wvp.m[3] + y * wvp.m[7] + wvp.m[15];
    nx = cx / cw;
    ny = cy / cw;
}

TEST_F(FrameState, OrthographicCornersAndTheMirrorOfSurfaces)
{
    ASSERT_TRUE(Start());
    GR_D3D_TransformSetIdentity();
    for (int flip : {1, -1}) {
        // The flip is set before the projection is built and stays until the matrix is read back,
        // so both steps see the same value.
        g_YFlip = flip;
        GR_D3D_SetProjectionOrtho(100, 50, 200, 100, 0);
        float nx, ny;
        Project(100, 50, nx, ny);   // top-left of the window: (-1, +1); mirrored in a surface
        EXPECT_NEAR(nx, -1, 1e-4);
        EXPECT_NEAR(ny, float(flip), 1e-4);
        // The far corner is the origin plus the size, (100 + 200, 50 + 100). The centre below must
        // land on zero for either flip.
        Project(300, 150, nx, ny);
        EXPECT_NEAR(nx, 1, 1e-4);
        EXPECT_NEAR(ny, -float(flip), 1e-4);
        Project(200, 100, nx, ny);
        EXPECT_NEAR(nx, 0, 1e-4);
        EXPECT_NEAR(ny, 0, 1e-4);
        // The view projection of the frame layer maps the same way in 2D.
        GR_SetViewProjection(100, 50, 200, 100, 0);
        Project(100, 50, nx, ny);
        EXPECT_NEAR(nx, -1, 1e-4);
        EXPECT_NEAR(ny, float(flip), 1e-4);
    }
    // The flip is a global, so it goes back to 1 before the test ends.
    g_YFlip = 1;
    EXPECT_TRUE(g_D3D.cullBypass);
}

TEST_F(FrameState, GraphicsSizeUnchangedSendsNothing)
{
    ASSERT_TRUE(Start());
    GR_D3D_SetGraphicsSize(320, 200);
    GLRecorder_Clear();
    GR_D3D_SetGraphicsSize(320, 200);
    EXPECT_TRUE(g_GLRecorder.calls.empty());
}

}  // namespace

namespace {

// Without a device (a headless run) drawing does nothing and reads answer 0: no GL is reached.
TEST(NoDevice, DrawingDoesNothing)
{
    // These checks come first and end the test if a device is up, so the calls below run only in
    // the state they are meant for.
    ASSERT_FALSE(GL_EntryPointsLoaded());
    ASSERT_FALSE(g_Device.present);
    GR_Draw_Rectangle(0, 0, 9, 9, false);
    GR_Draw_Circle(5, 5, 3, true);
    GR_SetBlendMode(1);
    Graphics_Flush();
    GR_Draw_Clear(0xFF0000FFu);
    EXPECT_EQ(GR_GetPixel(1, 1), 0u);
    EXPECT_EQ(Start_Frame(), 0);
    EXPECT_EQ(End_Frame(true), 0);
    // The allocation still returns an object that must be freed. Only its GL name is absent.
    PlatformTexture* target = AllocTexture(32, 32, kAllocRenderTarget, 6);
    EXPECT_EQ(target->texture, kNoGLName);
    FreeTexture(target);
    GR_SetBlendMode(0);
}

}  // namespace
