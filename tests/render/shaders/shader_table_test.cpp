// Game shaders on Mesa: the uniform setters upload what the handle's uniform takes, the
// selection applies once and uploads matrices and lights into the shader's own program, and a
// shader that cannot compile is marked.
#include "render/gl_support.h"

#include "platform/system/command_line.h"
#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/threed/light_data.h"
#include "render/shaders/shader_manager.h"
#include "render/shaders/shader_table.h"
#include "render/backend/vertex_batch.h"

#include <GL/glx.h>

#include <string>
#include <vector>

namespace {

const char kVertex[] =
    "#version 120\nattribute vec3 in_Position;\nuniform mat4 bw_Matrices[5];\n"
    "void main() { gl_Position = bw_Matrices[4] * vec4(in_Position, 1.0); }\n";

// Every uniform takes part in the output colour, because a GLSL compiler may remove an unused one,
// which then has no location for Read to query.
const char kUniformsFragment[] =
    "#version 120\nuniform vec2 u2;\nuniform float u1;\nuniform vec4 arr[3];\nuniform mat4 mats[3];\n"
    "uniform mat4 imats[3];\n"
    "void main() { gl_FragColor = vec4(u2, u1, 1.0) + arr[0] + arr[1] + arr[2] + mats[0][0] + mats[1][1] "
    "+ mats[2][2] + imats[0][0] + imats[1][1] + imats[2][2]; }\n";

struct GameShaders : GLWindow {
    void TearDown() override
    {
        // The table goes before the base class tears down its window, since GL programs can only
        // be deleted while their context is current.
        Shader_FreeTable();
        GLWindow::TearDown();
    }
    // Adds a shader from its two sources, which sit at indexes 2 and 3 of the texts, and loads it
    // at once. A failed load still returns the shader, with its error set, so a test has to look
    // at that field itself.
    CShader* Add(const char* vertex, const char* fragment)
    {
        const char* texts[8] = {nullptr, nullptr, vertex, fragment};
        CShader* s = Shader_Add("sh", 0, texts, nullptr, nullptr, 0, nullptr);
        Shader_LoadOrMarkInvalid(s);
        return s;
    }
    // Asks GL for the uniform's value instead of relying on what the setters returned.
    // glGetUniformfv writes the whole uniform however few values the caller wants, so the buffer
    // has room for a mat4 and is cut to n afterwards.
    std::vector<float> Read(CShader* s, const char* name, int n)
    {
        auto get = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetUniformfv")));
        // The -1 fill shows through when GL writes nothing, as for a name without a location.
        std::vector<float> v(16, -1.0f);
        get(Shader_GetProgram(s->programId)->program, g_GL.GetUniformLocation(Shader_GetProgram(s->programId)->program, name),
            v.data());
        v.resize(size_t(n));
        return v;
    }
};

// Counts up by one: Seq(4, 5) is 5, 6, 7, 8, which is what the second vec4 takes from a run that
// begins at 1.
std::vector<float> Seq(int n, float from = 1.0f)
{
    std::vector<float> v;
    for (int i = 0; i < n; i++) v.push_back(from + float(i));
    return v;
}

TEST_F(GameShaders, UniformSettersTakeWhatTheUniformHolds)
{
    CShader* s = Add(kVertex, kUniformsFragment);
    ASSERT_EQ(s->error, nullptr);
    auto h = [&](const char* name) { return Shader_GetUniformHandle(s, name); };
    EXPECT_EQ(h("nonexistent"), -1);
    EXPECT_EQ(h("arr"), h("arr[0]")) << "an array's name finds its first element";
    const float three[3] = {1, 2, 3};
    // The same call succeeds below once s is current, so the refusal comes from the selection and
    // not from the handle or the values.
    EXPECT_EQ(Shader_SetUniformF(h("u2"), 3, three), 0) << "no game shader is current";
    Shader_SetByIndex(0);
    ASSERT_EQ(Shader_Current(), s);

    // The uniform's size decides how many of the three values are used: the vec2 takes 1 and 2,
    // the float takes 1 alone.
    EXPECT_EQ(Shader_SetUniformF(h("u2"), 3, three), 1);
    EXPECT_EQ(Read(s, "u2", 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(Shader_SetUniformF(h("u1"), 3, three), 1);
    EXPECT_EQ(Read(s, "u1", 1), (std::vector<float>{1}));

    // The count is in floats: 10 / 4 gives two whole vec4 elements, filled with 1 to 8, while the
    // third keeps the zeros a uniform has after linking.
    std::vector<float> ten = Seq(10);
    EXPECT_EQ(Shader_SetUniformFArray(h("arr"), 10, ten.data()), 1);
    EXPECT_EQ(Read(s, "arr[0]", 4), Seq(4));
    EXPECT_EQ(Read(s, "arr[1]", 4), Seq(4, 5));
    EXPECT_EQ(Read(s, "arr[2]", 4), std::vector<float>(4, 0.0f)) << "values 9 and 10 make no whole element";

    // Here the count is in matrices: 40 / 16 gives 2, so the last 8 floats go unused and mats[1]
    // begins at value 17.
    std::vector<float> forty = Seq(40);
    EXPECT_EQ(Shader_SetUniformMatrix(h("mats"), 40 / 16, forty.data()), 1);
    EXPECT_EQ(Read(s, "mats[1]", 16), Seq(16, 17));
    EXPECT_EQ(Read(s, "mats[2]", 16), std::vector<float>(16, 0.0f));
    EXPECT_EQ(Shader_SetUniformMatrix(h("u2"), 1, forty.data()), 0) << "a matrix goes only to 4 components";

    // Integers reach a mat4 array as floats, and the count is in single values again: 32 / 16
    // fills two matrices.
    std::vector<int> ints;
    for (int i = 1; i <= 32; i++) ints.push_back(i);
    EXPECT_EQ(Shader_SetUniformIArray(h("imats"), 32, ints.data()), 1);
    EXPECT_EQ(Read(s, "imats[0]", 16), Seq(16));
    EXPECT_EQ(Read(s, "imats[1]", 16), Seq(16, 17));

    ShaderProgram* p = Shader_GetProgram(s->programId);
    // The nearest handles on either side of the range 0 to uniformCount - 1 are refused.
    for (int bad : {-1, p->uniformCount}) EXPECT_EQ(Shader_SetUniformF(bad, 1, three), 0) << bad;
}

TEST_F(GameShaders, SelectionAndBaseTextureStage)
{
    CShader* textured = Add(kVertex, "#version 120\nuniform sampler2D u_other;\nuniform sampler2D bw_BaseTexture;\n"
                                     "void main() { gl_FragColor = texture2D(bw_BaseTexture, vec2(0.0)) + "
                                     "texture2D(u_other, vec2(0.0)); }\n");
    CShader* plain = Add(kVertex, "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    // bw_BaseTexture gets stage 0 although u_other is declared before it; a shader without it has
    // -1 here.
    EXPECT_EQ(textured->baseTextureStage, 0);
    EXPECT_EQ(Shader_GetSamplerStage(textured, "u_other"), 1);
    EXPECT_EQ(plain->baseTextureStage, -1);
    EXPECT_EQ(plain->builtinHandles[kSH_Matrices], Shader_GetUniformHandle(plain, "bw_Matrices"));

    // Index 1 is plain, the second shader added. SetByIndex applies its choice at once, so nothing
    // is left pending, unlike SetSelected further down.
    Shader_SetByIndex(1);
    EXPECT_EQ(g_BaseTextureStage, -1) << "a shader without bw_BaseTexture binds no texture";
    EXPECT_FALSE(Shader_ApplyIsPending());
    Shader_SetByIndex(0);
    EXPECT_EQ(g_BaseTextureStage, 0);
    EXPECT_EQ(Shader_Selected(), textured);
    Shader_Reset();
    EXPECT_EQ(Shader_Selected(), nullptr);
    EXPECT_EQ(Shader_Current(), nullptr);
    EXPECT_EQ(g_BaseTextureStage, 0);

    // A draw-to-clear style selection waits for the next uniform built-in.
    Shader_SetSelected(plain);
    // SetSelected has only noted the choice: plain is pending but not current until
    // Shader_FlushAndApply.
    EXPECT_TRUE(Shader_ApplyIsPending());
    EXPECT_EQ(Shader_Current(), nullptr);
    Shader_FlushAndApply();
    EXPECT_EQ(Shader_Current(), plain);
    Shader_Reset();
}

TEST_F(GameShaders, LightsReachAShaderWithoutMatrices)
{
    // The vertex shader leaves out bw_Matrices, so that handle is -1; the lights must be uploaded
    // all the same.
    CShader* lit = Add("#version 120\nattribute vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n",
                       "#version 120\nuniform vec4 bw_AmbientColour;\nuniform vec4 bw_Lights_Colour[8];\n"
                       "uniform bool bw_LightingEnabled;\n"
                       "void main() { gl_FragColor = bw_LightingEnabled ? bw_AmbientColour + bw_Lights_Colour[7] "
                       ": vec4(0.0); }\n");
    ASSERT_EQ(lit->builtinHandles[kSH_Matrices], -1);
    // The bytes from the low end are red, green, blue and alpha, so red reads back as 0, blue as 1
    // and alpha as 128 / 255.
    g_ShaderLights.ambient = 0x80FF0000u;   // blue, half alpha
    g_ShaderLights.colour[7][0] = 0.5f;
    g_ShaderLights.intensity[7] = 0.0f;     // a disabled light gives black
    g_ShaderLights.colour[1][1] = 1.0f;
    g_ShaderLights.intensity[1] = 1.0f;
    g_ShaderLights.lightingEnabled = true;
    // Another program is made current first, so the values below can only be right if the
    // selection uploads into lit's own program.
    Shader_UseGL(Shader_GetProgram(Graphics_DefaultShaderId(kSetUntextured, 0))->program);
    Shader_SetByIndex(0);
    std::vector<float> ambient = Read(lit, "bw_AmbientColour", 4);
    EXPECT_EQ(ambient[0], 0.0f);
    EXPECT_EQ(ambient[2], 1.0f);
    EXPECT_NEAR(ambient[3], 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(Read(lit, "bw_Lights_Colour[7]", 4), std::vector<float>(4, 0.0f));
    // The shader reads only element 7, but that keeps the lower elements of the array active too,
    // so element 1 can be queried.
    EXPECT_EQ(Read(lit, "bw_Lights_Colour[1]", 2), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(Read(lit, "bw_LightingEnabled", 1), std::vector<float>{1.0f});
    Shader_Reset();
    // The lights are global and would otherwise carry these values into later tests.
    ShaderLights_Reset();
}

TEST_F(GameShaders, ClearingByDrawingKeepsTheGameShaderAndItsMatrices)
{
    CShader* green = Add(kVertex, "#version 120\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    Shader_SetByIndex(green->index);
    // With this flag on, the clear is done by drawing, which needs other programs and matrices for
    // a moment and must put the game shader's back.
    g_CommandLine.intel = true;
    Graphics_Clear(0xFF0000FFu, 1.0f, 0, 3);
    g_CommandLine.intel = false;
    EXPECT_TRUE(Near(Pixel(20, 20), {255, 0, 0, 0})) << "the clear is drawn by the built-in programs";
    EXPECT_EQ(Shader_Current(), green);
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 3));
    ASSERT_NE(v, nullptr);
    // The triangle's legs are 10 pixels long, so it covers (2, 2) and not (20, 20). With the
    // clear's matrices still in place it could land elsewhere and fail either check.
    v[0] = {0, 0, 0, 0xFFFFFFFFu};
    v[1] = {10, 0, 0, 0xFFFFFFFFu};
    v[2] = {0, 10, 0, 0xFFFFFFFFu};
    Graphics_Flush();
    EXPECT_TRUE(Near(Pixel(2, 2), {0, 255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(20, 20), {255, 0, 0, 0})) << "the shader's matrices are the saved ones again";
    Shader_Reset();
}

TEST_F(GameShaders, FailuresKeepTheirReason)
{
    testing::internal::CaptureStdout();
    CShader* broken = Add(kVertex, "#version 120\nvoid main() { gl_FragColor = nonsense; }\n");
    // With no sources there is nothing to compile, so the reason is a fixed text, where broken
    // carries the driver's log.
    CShader* missing = Add(nullptr, nullptr);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(broken->programId, -1);
    // This has to stop the test, because building a std::string from a null pointer is undefined.
    ASSERT_NE(broken->error, nullptr);
    EXPECT_GT(std::string(broken->error).size(), 0u) << "the driver's log";
    EXPECT_EQ(broken->fragmentFailed, 1);
    EXPECT_NE(log.find("Error compiling shader:"), std::string::npos);
    EXPECT_NE(log.find("Copying error "), std::string::npos);
    ASSERT_NE(missing->error, nullptr);
    EXPECT_STREQ(missing->error, "Invalid shader");
    EXPECT_NE(log.find("Invalid shader (is it marked as incompatible type for this target?) \"sh\":\n"),
              std::string::npos);
}

}  // namespace

// Without a device nothing is compiled and the driver is never called.
TEST(GameShadersHeadless, LoadFailsAsInvalid)
{
    ASSERT_FALSE(g_Device.present);
    // Both sources are well formed, so the failure comes from the absent device and not from their
    // text.
    const char* texts[8] = {nullptr, nullptr, kVertex, "void main() {}"};
    testing::internal::CaptureStdout();
    CShader* s = Shader_Add("headless", 0, texts, nullptr, nullptr, 0, nullptr);
    Shader_LoadOrMarkInvalid(s);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s->programId, -1);
    EXPECT_STREQ(s->error, "Invalid shader");
    // There is no fixture to do this here, and a leftover entry would shift the indexes that other
    // tests select by number.
    Shader_FreeTable();
}
