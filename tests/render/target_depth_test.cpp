// A render target made with depth and stencil gets those buffers when drawing first tests one of
// them: 2D drawing and clears of the whole target make none, and the buffers then start as those
// clears left them (depth 1.0, the last stencil value); a clear of a part makes them first.
// Drawn on Mesa under the virtual display and read back.
#include "gl_support.h"

#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/state/render_state.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;
// Compare functions as the render states take them.
constexpr uint32_t kEqual = 3, kLessEqual = 4, kGreater = 5;

void Rect(float x0, float y0, float x1, float y1, uint32_t colour)
{
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 6));
    ASSERT_NE(v, nullptr);
    const float c[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 6; i++) v[i] = ColourVertex{c[i][0], c[i][1], 0, colour};
    Graphics_Flush();
}

void StencilEqual(uint32_t ref)
{
    RenderStateManager::SetRenderState(kRS_StencilEnable, 1);
    RenderStateManager::SetRenderState(kRS_StencilFunc, kEqual);
    RenderStateManager::SetRenderState(kRS_StencilRef, ref);
    RenderStateManager::SetRenderState(kRS_StencilReadMask, 0xFF);
}

class TargetDepth : public GLWindow {
protected:
    // A 64 x 64 target made with depth, current and cleared whole to black with stencil 7.
    PlatformTexture* Target()
    {
        g_SurfaceDepthEnabled = true;
        PlatformTexture* t = AllocTexture(64, 64, kAllocRenderTarget, 6);
        EXPECT_TRUE(PushRenderTarget());
        EXPECT_TRUE(SetRenderTarget(0, t));
        Graphics_SetViewport(0, 0, 64, 64);
        PixelProjection(64, 64);
        Graphics_Clear(kBlack, 1.0f, 7, 3);
        return t;
    }
    void TearDown() override
    {
        while (PopRenderTarget()) {}
        GLWindow::TearDown();
    }
};

TEST_F(TargetDepth, FirstTestMakesTheBuffersAsTheWholeClearsLeftThem)
{
    PlatformTexture* t = Target();
    Rect(0, 0, 64, 64, kRed);
    EXPECT_EQ(t->depthBuffer, kNoGLName) << "2D drawing and whole clears make no buffers";

    // The stencil starts at the clear's 7: a test for 7 passes everywhere, one for 6 nowhere.
    StencilEqual(6);
    Rect(0, 0, 64, 64, kGreen);
    EXPECT_NE(t->depthBuffer, kNoGLName);
    EXPECT_TRUE(Near(Pixel(32, 32), {255, 0, 0, 0}));
    StencilEqual(7);
    Rect(0, 0, 64, 64, kGreen);
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 255, 0, 0}));
    RenderStateManager::SetRenderState(kRS_StencilEnable, 0);

    // The depth starts at 1.0: nothing in front of the far plane is behind it.
    RenderStateManager::SetRenderState(kRS_ZEnable, 1);
    RenderStateManager::SetRenderState(kRS_ZFunc, kGreater);
    Rect(0, 0, 64, 64, kRed);
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 255, 0, 0}));
    RenderStateManager::SetRenderState(kRS_ZFunc, kLessEqual);
    Rect(0, 0, 64, 64, kRed);
    EXPECT_TRUE(Near(Pixel(32, 32), {255, 0, 0, 0}));
    RenderStateManager::SetRenderState(kRS_ZEnable, 0);
}

TEST_F(TargetDepth, ClearOfAPartMakesTheBuffersFirst)
{
    PlatformTexture* t = Target();
    // The left half's stencil becomes 2; the right half keeps the whole clear's 7.
    Graphics_SetViewport(0, 0, 32, 64);
    Graphics_Clear(kBlack, 1.0f, 2, 3);
    EXPECT_NE(t->depthBuffer, kNoGLName);
    Graphics_SetViewport(0, 0, 64, 64);
    StencilEqual(7);
    Rect(0, 0, 64, 64, kGreen);
    RenderStateManager::SetRenderState(kRS_StencilEnable, 0);
    EXPECT_TRUE(Near(Pixel(48, 32), {0, 255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(16, 32), {0, 0, 0, 0}));
}

TEST_F(TargetDepth, TargetsMadeWithoutDepthNeverGetIt)
{
    g_SurfaceDepthEnabled = false;
    PlatformTexture* t = AllocTexture(64, 64, kAllocRenderTarget, 6);
    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(SetRenderTarget(0, t));
    StencilEqual(7);
    Rect(0, 0, 64, 64, kGreen);
    RenderStateManager::SetRenderState(kRS_StencilEnable, 0);
    EXPECT_EQ(t->depthBuffer, kNoGLName);
    g_SurfaceDepthEnabled = true;
}

}  // namespace
