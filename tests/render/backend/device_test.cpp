// The device on the recording GL table: driver checks, the probe, resets,
// render states as GL sees them, matrices and lights.
#include "render/recorded_support.h"

#include "core/maths/matrix.h"
#include "platform/window/window_ops.h"
#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/state/render_state.h"
#include "render/shaders/shader_manager.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

#include <cstring>

namespace {

using Device = RecordedBackend;

TEST_F(Device, RefusesDriversWithoutProgramsOrFrameBuffers)
{
    // Two things are needed: a version with programs, and frame buffers. Version 1.4 fails even
    // with the extension, 2.1 passes only with the extension listed as a whole word, and 3.0 and
    // ES 2.0 pass without it.
    struct Case {
        const char* version;
        const char* extensions;
        bool accepted;
    } cases[] = {
        {"1.4 Mesa", "GL_ARB_framebuffer_object", false},
        {"2.1 Mesa", "", false},
        {"2.1 Mesa", "GL_ARB_framebuffer_objects GL_X", false},   // a longer name does not count
        {"2.1 Mesa", "GL_X GL_ARB_framebuffer_object", true},
        {"3.0 Mesa", "", true},
        {"OpenGL ES 2.0 Mesa", "", true},
        {"OpenGL ES-CM 1.1", "", false},
    };
    for (const Case& c : cases) {
        GLRecorder_Install();
        g_GLRecorder.script.version = c.version;
        g_GLRecorder.script.extensions = c.extensions;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Start(), c.accepted) << c.version << " / " << c.extensions;
        std::string err = testing::internal::GetCapturedStderr();
        // The two must agree: an accepted driver prints nothing to stderr, and a refused one
        // prints something.
        EXPECT_EQ(err.empty(), c.accepted) << err;
        if (started) Graphics_Shutdown();
        // Cleared in each round, so a later case that is refused does not shut down a device it
        // never started.
        started = false;
    }
}

TEST_F(Device, ProbeBranches)
{
    // A desktop driver with none of the listed extensions keeps the defaults.
    testing::internal::CaptureStdout();
    // Graphics_Init is called directly so that its log can be captured around it, which is why
    // started is set by hand.
    ASSERT_TRUE(Graphics_Init(nullptr, 64, 64, 0));
    started = true;
    std::string log = testing::internal::GetCapturedStdout();
    const GraphicsCaps& c = g_GraphicsCaps;
    EXPECT_TRUE(c.bufferObjects && c.nonPow2 && c.depth24 && c.packedDepthStencil && c.lodRange && c.lodBias);
    EXPECT_FALSE(c.stencil8 || c.anisotropic);
    EXPECT_EQ(c.maxAnisotropy, 1);
    // The buffer object capability is on by default, yet the log does not mention it, because no
    // listed extension announced it.
    EXPECT_EQ(log.find("VBOs supported"), std::string::npos);
    EXPECT_NE(log.find("OpenGL: version string 2.1 Mesa\n"), std::string::npos);
    EXPECT_NE(log.find("OpenGL GLSL: version string 1.20\n"), std::string::npos);
    Graphics_Shutdown();

    // The script is changed between two starts, so the next Graphics_Init probes a different
    // driver: an ES one, without a GLSL version text.
    g_GLRecorder.script.version = "OpenGL ES 2.0 Mesa";
    g_GLRecorder.script.noGlsl = true;
    g_GLRecorder.script.extensions = "GL_OES_stencil8 GL_EXT_texture_filter_anisotropic";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Graphics_Init(nullptr, 64, 64, 0));
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("OpenGL: VBOs supported\n"), std::string::npos);
    EXPECT_NE(log.find("OpenGL: Non-power-of-two textures supported\n"), std::string::npos);
    EXPECT_NE(log.find("Error finding GLSL version, using 0\n"), std::string::npos);
    EXPECT_NE(log.find("Anisotropic filtering supported, max aniso 16\n"), std::string::npos);
    EXPECT_STREQ(g_GraphicsCaps.glslVersion, "0");
    EXPECT_TRUE(g_GraphicsCaps.stencil8 && g_GraphicsCaps.anisotropic);
    Graphics_Shutdown();

    // The anisotropy probe raising a GL error leaves it off, silently.
    g_GLRecorder.script.errorAfter = "glTexParameterf";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Graphics_Init(nullptr, 64, 64, 0));
    log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(g_GraphicsCaps.anisotropic);
    EXPECT_EQ(log.find("Anisotropic"), std::string::npos);
}

TEST_F(Device, ResetWithOnePendingValueKeepsTheScreen)
{
    ASSERT_TRUE(Start(64, 48));
    PlatformTexture* screen = g_Device.screen;
    // Only one of the two pending values is set. A reset needs both to be non-zero before it
    // rebuilds the screen.
    g_NewWindowWidth = 800;
    g_NewWindowHeight = 0;
    testing::internal::CaptureStdout();
    Graphics_Reset();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(GLRecorder_Count("glGenFramebuffers"), 0);
    // Comparing the pointer shows that the old texture object itself was kept and not replaced by
    // an equal one.
    EXPECT_EQ(g_Device.screen, screen);

    g_NewWindowHeight = 600;
    testing::internal::CaptureStdout();
    Graphics_Reset();
    testing::internal::GetCapturedStdout();
    // The count covers both resets, so the single new frame buffer belongs to the second one.
    EXPECT_EQ(GLRecorder_Count("glGenFramebuffers"), 1);
    EXPECT_EQ(g_Device.screen->width, 800);
    EXPECT_EQ(g_Device.gameWindowHeight, 600);
    // The reset uses up the pending size; left in place, it would trigger another rebuild at the
    // next reset.
    EXPECT_EQ(g_NewWindowWidth, 0);
}

TEST_F(Device, FrontFaceFollowsCullModeAndYFlip)
{
    ASSERT_TRUE(Start());
    struct Case {
        // Changing either the cull mode or the flip swaps the winding, and changing both restores
        // it: cull 1 with flip 1 and cull 2 with flip -1 both give 2305.
        int cull, flip;
        const char* face;
    } cases[] = {{1, 1, "2305"}, {2, 1, "2304"}, {1, -1, "2304"}, {2, -1, "2305"}};   // GL_CCW, GL_CW
    for (const Case& c : cases) {
        // With the recorder emptied in each round, the comparison also shows that glFrontFace is
        // called exactly once per change.
        GLRecorder_Clear();
        g_YFlip = c.flip;
        Graphics_SetRenderState(kRS_CullMode, uint32_t(c.cull));
        EXPECT_EQ(GLRecorder_Args("glFrontFace"), std::vector<std::string>{c.face}) << c.cull << " " << c.flip;
    }
    GLRecorder_Clear();
    Graphics_SetRenderState(kRS_CullMode, 0);
    // 2884 is GL_CULL_FACE: mode 0 turns culling off altogether.
    EXPECT_EQ(GLRecorder_Args("glDisable"), std::vector<std::string>{"2884"});
    // The flip is a global, so it is set back for the tests that follow.
    g_YFlip = 1;
}

TEST_F(Device, FactorsCompareAndStencilCodesFallBack)
{
    ASSERT_TRUE(Start());
    Graphics_SetRenderState(kRS_SrcBlend, 12);
    Graphics_SetRenderState(kRS_DestBlend, 0);
    // GL takes both factors in one call, so the last recorded call shows the combined state.
    // Source code 12 and destination code 0 both end up as 0, which is GL_ZERO.
    EXPECT_EQ(GLRecorder_Args("glBlendFunc").back(), "0 0");
    Graphics_SetRenderState(kRS_ZFunc, 9);
    EXPECT_EQ(GLRecorder_Args("glDepthFunc").back(), "519");   // GL_ALWAYS
    Graphics_SetRenderState(kRS_StencilPass, 3);
    EXPECT_EQ(GLRecorder_Args("glStencilOp").back(), "7680 7680 7681");   // KEEP KEEP REPLACE
}

TEST_F(Device, MatricesComposeAsRowVectors)
{
    ASSERT_TRUE(Start());
    CMatrix w, v, p, got, expect;
    w.BuildRotationZ(30);
    v.BuildIdentity();
    // With row vectors the translation sits in the last row, in elements 12 to 14, and the world
    // matrix stands to the left of the view matrix in the product.
    v.m[12] = 5;
    v.m[13] = -2;
    p.BuildOrtho(64, 64, 1, 100);
    Graphics_SetMatrix(kMatrixWorld, w);
    Graphics_SetMatrix(kMatrixView, v);
    Graphics_GetMatrix(kMatrixWorldView, got);
    expect.Multiply(w, v);
    // The comparison is bit for bit, so the device must multiply in the same order as the test; a
    // result that is merely close would fail.
    EXPECT_EQ(std::memcmp(got.m, expect.m, sizeof got.m), 0);

    GLRecorder_Clear();
    Graphics_SetMatrix(kMatrixProjection, p);
    Graphics_GetMatrix(kMatrixWorldView, got);
    EXPECT_EQ(std::memcmp(got.m, expect.m, sizeof got.m), 0) << "a projection leaves world-view alone";
    CMatrix wvp;
    // The full product continues from world-view, giving world * view * projection in that order.
    wvp.Multiply(expect, p);
    Graphics_GetMatrix(kMatrixWorldViewProjection, got);
    EXPECT_EQ(std::memcmp(got.m, wvp.m, sizeof got.m), 0);
    EXPECT_EQ(GLRecorder_Count("glDisable"), 1) << "the cull mode is applied again";
    // The rotation passed here would change the world-view result if index 3 were accepted, so the
    // unchanged matrix shows that the call was ignored.
    Graphics_SetMatrix(3, w);   // not settable
    Graphics_GetMatrix(kMatrixWorldView, got);
    EXPECT_EQ(std::memcmp(got.m, expect.m, sizeof got.m), 0);
}

TEST_F(Device, LightsPickTheVariantAndFillTheLists)
{
    ASSERT_TRUE(Start());
    for (int i = 0; i < 3; i++) {
        // Slots 0 to 2 hold directional lights and slot 3 a point light, so the selected shader
        // has to deal with both kinds at once.
        Graphics_LightDefineDirection(i, 0, 0, 1, 0xFF);
        Graphics_LightEnable(i, true);
    }
    Graphics_LightDefinePoint(11, 1, 2, 3, 0, 0xFF00);   // light 11 is slot 3; range 0 becomes 0.001
    Graphics_LightEnable(3, true);
    // Slots 0 to 3 are enabled and the expected answer is 3, so the result is not the number of
    // lights that are on.
    EXPECT_EQ(Graphics_LightCount(), 3);
    RenderStateManager::SetRenderState(kRS_Lighting, 1);
    // Lighting was set through the state manager, so it is flushed before the shader is chosen
    // from the current states.
    Graphics_Flush();
    // Emptied here so that the uploads counted below come from the selection alone.
    GLRecorder_Clear();
    ShaderProgram* p = Graphics_SelectShaderForFormat(kFormatModel);
    Graphics_DisableVertexAttribs();
    EXPECT_EQ(p, Shader_GetProgram(Graphics_DefaultShaderId(kSetLit, 8)));
    // Ambient (1), then four directional and four point entries, fillers included.
    std::vector<std::string> uploads = GLRecorder_Args("glUniform4fv");
    ASSERT_EQ(uploads.size(), 5u);
    // Each recorded text starts with the uniform location, which is cut off at the first space: "7
    // 4 p" becomes "4 p", an array upload of four entries.
    for (size_t i = 1; i < 5; i++) EXPECT_EQ(uploads[i].substr(uploads[i].find(' ') + 1), "4 p");
    // The lights are global state and would otherwise stay enabled for later tests.
    Graphics_ResetLights();
}

}  // namespace
