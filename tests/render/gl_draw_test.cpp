// Drawing through the back end on Mesa under the virtual display, read back with glReadPixels:
// vertex layouts, primitive kinds, blending, colour mask, alpha test, fog, lighting, viewport
// and clears.
#include "gl_support.h"

#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/state/render_state.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "platform/system/command_line.h"

#include <functional>

namespace {

// The lowest byte is red and the highest is alpha, so opaque blue is 0xFFFF0000.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

// Serves points and lines as well as triangles, as the kind decides. The vertices are written
// straight into the batch and may not reach GL until a flush, which Pixel makes before it reads. A
// failed ASSERT leaves only this helper, not the test that called it.
void ColourTris(int kind, std::initializer_list<ColourVertex> verts)
{
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kind, nullptr, kFormatColour, int(verts.size())));
    ASSERT_NE(v, nullptr);
    for (const ColourVertex& c : verts) *v++ = c;
}

// A filled rectangle of format 16 covering [x0, x1) x [y0, y1).
void Rect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0)
{
    // The two triangles share the diagonal from (x1, y0) to (x0, y1) and wind the same way.
    ColourTris(kPrimTriangleList, {{x0, y0, z, colour}, {x1, y0, z, colour}, {x0, y1, z, colour},
                                   {x1, y0, z, colour}, {x1, y1, z, colour}, {x0, y1, z, colour}});
}

void TexturedRect(float x0, float y0, float x1, float y1, uint32_t colour)
{
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatTextured, 6));
    ASSERT_NE(v, nullptr);
    const float c[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    // This layout puts the texture coordinates and the colour before the position. With no texture
    // bound to the batch, the result should be the vertex colour alone.
    for (int i = 0; i < 6; i++) v[i] = TexturedVertex{0.5f, 0.5f, colour, c[i][0], c[i][1], 0};
}

void ModelRect(float x0, float y0, float x1, float y1, uint32_t colour)
{
    auto* v = static_cast<ModelVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatModel, 6));
    ASSERT_NE(v, nullptr);
    const float c[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    // The normal (0, 0, 1) faces a light that shines along -z, which the lit case relies on.
    for (int i = 0; i < 6; i++) v[i] = ModelVertex{c[i][0], c[i][1], 0, 0, 0, 1, colour, 0.5f, 0.5f};
}

// The draw only queues or sets states; the loop clears before it and reads pixel (x, y) after it.
// The alpha in the wanted colour is not compared.
struct DrawCase {
    const char* name;
    std::function<void()> draw;
    int x, y;
    Rgba want;
};

using Drawing = GLWindow;

TEST_F(Drawing, TableOfDrawsReadsBack)
{
    // The pixels are chosen to prove the whole primitive. In the strip (60, 60) and in the fan (3,
    // 60) lie in the second triangle, so the fourth vertex must count. Coordinates ending in .5
    // put points and lines on pixel centres. Half alpha is 0x80, or 128/255, which leaves red 128
    // and blue 127. Fog from 0 to 1 at depth 0.5 mixes red evenly with the fog colour 0xFF0000,
    // which is blue in this byte order.
    const DrawCase cases[] = {
        {"format 16 triangles", [] { Rect(0, 0, 64, 64, kRed); }, 10, 10, {255, 0, 0, 0}},
        {"format 24 untextured is white x colour", [] { TexturedRect(0, 0, 64, 64, kGreen); }, 10, 10, {0, 255, 0, 0}},
        {"points", [] { ColourTris(kPrimPointList, {{5.5f, 7.5f, 0, kBlue}}); }, 5, 7, {0, 0, 255, 0}},
        {"line list", [] { ColourTris(kPrimLineList, {{0, 10.5f, 0, kGreen}, {64, 10.5f, 0, kGreen}}); }, 30, 10,
         {0, 255, 0, 0}},
        {"line strip", [] { ColourTris(kPrimLineStrip, {{0, 3.5f, 0, kRed}, {20, 3.5f, 0, kRed}, {20.5f, 40, 0, kRed}}); },
         20, 30, {255, 0, 0, 0}},
        {"triangle strip",
         [] { ColourTris(kPrimTriangleStrip, {{0, 0, 0, kBlue}, {64, 0, 0, kBlue}, {0, 64, 0, kBlue}, {64, 64, 0, kBlue}}); },
         60, 60, {0, 0, 255, 0}},
        {"triangle fan",
         [] { ColourTris(kPrimTriangleFan, {{0, 0, 0, kGreen}, {64, 0, 0, kGreen}, {64, 64, 0, kGreen}, {0, 64, 0, kGreen}}); },
         3, 60, {0, 255, 0, 0}},
        {"normal blending at half alpha",
         [] { Rect(0, 0, 64, 64, kBlue); Rect(0, 0, 64, 64, 0x800000FFu); }, 10, 10, {128, 0, 127, 0}},
        {"additive blending",
         [] { Rect(0, 0, 64, 64, kBlue); GR_SetBlendMode(1); Rect(0, 0, 64, 64, kRed); }, 10, 10, {255, 0, 255, 0}},
        {"blending off keeps the source",
         [] { Rect(0, 0, 64, 64, kBlue); RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
              // With blending on, the alpha of 0x80 would leave half of the blue. Full red shows
              // that it was ignored.
              Rect(0, 0, 64, 64, 0x800000FFu); }, 10, 10, {255, 0, 0, 0}},
        {"colour write mask",
         [] { GR_SetColourWriteEnable(false, true, true, true); Rect(0, 0, 64, 64, kWhite); }, 10, 10, {0, 255, 255, 0}},
        {"alpha test above the reference draws",
         [] { GR_SetAlphaTest(true); GR_SetAlphaTestRef(100); RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
              // The alpha 0x65 is 101, one above the reference of 100. Blending is off so that a
              // pixel that passes keeps its full red.
              Rect(0, 0, 64, 64, 0x650000FFu); }, 10, 10, {255, 0, 0, 0}},
        {"alpha test at the reference discards",
         [] { GR_SetAlphaTest(true); GR_SetAlphaTestRef(101); RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
              // The same alpha of 101 now equals the reference, and the test passes only greater
              // values, so the black of the clear stays.
              Rect(0, 0, 64, 64, 0x650000FFu); }, 10, 10, {0, 0, 0, 0}},
        {"fog halfway",
         [] { GR_D3D_SetFog(true, 0xFF0000, 0, 1); Rect(0, 0, 64, 64, kRed, 0.5f); }, 10, 10, {128, 0, 127, 0}},
        {"unlit model vertices",
         [] { ModelRect(0, 0, 64, 64, kWhite); }, 10, 10, {255, 255, 255, 0}},
        {"lit model vertices",
         [] { Graphics_LightDefineDirection(0, 0, 0, -1, 0x0000FF); Graphics_LightEnable(0, true);
              GR_D3D_SetLighting(true); ModelRect(0, 0, 64, 64, kWhite); }, 10, 10, {255, 0, 0, 0}},
    };
    for (const DrawCase& c : cases) {
        // The draws change shared states and lights, so both are reset before the clear. Otherwise
        // the blend mode or alpha test of one case would alter the next.
        RenderStateManager::Reset();
        Graphics_ResetLights();
        ClearTo(0xFF000000u);
        c.draw();
        EXPECT_TRUE(Near(Pixel(c.x, c.y), c.want)) << c.name;
    }
}

TEST_F(Drawing, ViewportCoversExactlyItsTopLeftRectangle)
{
    // The projection matches the smaller viewport, so one unit is still one pixel. The rectangle
    // overshoots on all sides, which leaves the viewport to cut it: column 31 and row 15 are the
    // last ones inside, column 32 and row 16 the first outside.
    Graphics_SetViewport(0, 0, 32, 16);
    PixelProjection(32, 16);
    Rect(-10, -10, 100, 100, kRed);
    EXPECT_TRUE(Near(Pixel(31, 15), {255, 0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(0, 0), {255, 0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(32, 15), {0, 0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(31, 16), {0, 0, 0, 0}));
}

TEST_F(Drawing, ClearsCoverTheViewportOrTheWholeTarget)
{
    struct Case {
        int vx, vy, vw, vh;
        bool intel;
    } cases[] = {{0, 0, 64, 16, false}, {0, 0, 64, 16, true}};
    for (const Case& c : cases) {
        // The flag selects the other way of clearing, and both ways must respect the viewport.
        g_CommandLine.intel = c.intel;
        Graphics_SetViewport(0, 0, 64, 64);
        // The whole target is made black under a full viewport first, so that row 40 shows whether
        // the red clear spilled out of the 16-row strip.
        Graphics_Clear(0xFF000000u, 1.0f, 0, 3);
        Graphics_SetViewport(c.vx, c.vy, c.vw, c.vh);
        Graphics_Clear(kRed, 1.0f, 0, 3);
        // A strip as wide as a square target clears only the strip.
        EXPECT_TRUE(Near(Pixel(5, 5), {255, 0, 0, 0})) << c.intel;
        EXPECT_TRUE(Near(Pixel(5, 40), {0, 0, 0, 0})) << c.intel;
    }
    g_CommandLine.intel = false;
    // Requested states come back after a clear.
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_StencilEnable), 0u);
}

TEST_F(Drawing, SwappedViewportClearsTheWholeTarget)
{
    // Replaces the square window of SetUp, since swapped sides can only be told apart on a target
    // that is not square.
    Open(64, 32);
    Graphics_SetViewport(0, 0, 32, 64);
    Graphics_Clear(kGreen, 1.0f, 0, 3);
    Graphics_SetViewport(0, 0, 64, 32);
    // Column 60 lies outside the 32-pixel width of the swapped viewport, so it is green only if
    // the clear ignored that viewport.
    EXPECT_TRUE(Near(Pixel(60, 30), {0, 255, 0, 0}));
}

// The window's visual may lack stencil and destination alpha: the screen target's frame buffer
// has both.
TEST_F(Drawing, DrawnClearGivesTheSameColoursAndKeepsTheStencil)
{
    PlatformTexture* screen = g_Device.screen;
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->framebuffer, kNoGLName);
    GRAPHICS_BIND_SITE();
    Graphics_BindFramebuffer(int(screen->framebuffer));
    g_YFlip = -1;
    Graphics_SetViewport(0, 0, 64, 64);
    for (bool intel : {false, true}) {
        // The ground is laid with the flag off, because that clear writes the stencil. It leaves
        // 5, and the clear under test then asks for 9: the ordinary one stores 9, the drawn one
        // leaves 5.
        g_CommandLine.intel = false;
        Graphics_Clear(0xFF000000u, 1.0f, 5, 3);
        g_CommandLine.intel = intel;
        Graphics_Clear(0x80FF8000u, 1.0f, 9, 3);
        uint8_t px[4] = {};
        uint8_t stencil = 0;
        // Read directly, without the flush that Pixel makes, so the clear must have reached GL by
        // the time it returns.
        g_GL.ReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        g_GL.ReadPixels(3, 3, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
        EXPECT_TRUE(Near(Rgba{px[0], px[1], px[2], px[3]}, {0, 128, 255, 0})) << intel;
        // Near skips alpha, so the 0x80 of the clear colour is checked on its own.
        EXPECT_NEAR(px[3], 128, 1) << intel;
        EXPECT_EQ(stencil, intel ? 5 : 9) << intel;
    }
    // The flag, the flip and the binding are global and would carry over into later tests.
    g_CommandLine.intel = false;
    g_YFlip = 1;
    Graphics_BindFramebuffer(0);
}

}  // namespace
