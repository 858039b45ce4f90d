// The shader manager and the built-in programs on Mesa: every permutation links; samplers,
// uniforms and attribute lists are discovered as drawing expects; failures are reported.
#include "gl_support.h"

#include "render/backend/backend_states.h"
#include "render/backend/gl_api.h"
#include "render/shaders/shader_manager.h"
#include "render/backend/vertex_batch.h"

#include <GL/glx.h>

#include <cstring>
#include <string>

namespace {

using Shaders = GLWindow;

// Its one attribute is in_Position, so other names in an attribute list have no location in
// programs built from it.
const char kVertex[] = "#version 120\nattribute vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n";

TEST_F(Shaders, AllBuiltInProgramsLink)
{
    // The number of entries in each set, 28 programs in all. An id of -1 means that the program
    // was not built.
    const int sizes[4] = {4, 4, 16, 4};
    for (int set = 0; set < 4; set++)
        for (int e = 0; e < sizes[set]; e++) EXPECT_NE(Graphics_DefaultShaderId(set, e), -1) << set << "/" << e;
}

TEST_F(Shaders, LitEntryElevenDefinesInOrder)
{
    char *vs = nullptr, *fs = nullptr;
    // Both sources come back as arrays that the caller releases with delete[]. The comparison
    // covers the start of the text because GLSL wants #version before other statements and the
    // defines must precede the code that tests them.
    Graphics_DefaultShaderSources(kSetLit, 11, &vs, &fs);
    const std::string want = "#version 120\n#define LOWPREC \n#define USE_FOG\n#define USE_ALPHATEST\n#define MAX_VS_LIGHTS 4\n";
    EXPECT_EQ(std::string(vs).substr(0, want.size()), want);
    EXPECT_EQ(std::string(fs).substr(0, want.size()), want);
    delete[] vs;
    delete[] fs;
}

// The sampler bw_BaseTexture takes stage 0 even when another is declared before it; without it the
// first one found does. The cube sampler shows up neither among the samplers nor among the
// uniforms, so the third case counts 0 and 1. The fragments use everything they declare, since a
// linker may drop unused uniforms.
TEST_F(Shaders, SamplerStagesAndUniformTable)
{
    struct Case {
        const char* fragment;
        int samplers;
        const char* stage0;
        int uniforms;
    } cases[] = {
        {"#version 120\nuniform sampler2D a_Other;\nuniform sampler2D bw_BaseTexture;\n"
         "void main() { gl_FragColor = texture2D(a_Other, vec2(0.0)) + texture2D(bw_BaseTexture, vec2(0.0)); }\n",
         2, "bw_BaseTexture", 0},
        {"#version 120\nuniform sampler2D a_Other;\nvoid main() { gl_FragColor = texture2D(a_Other, vec2(0.0)); }\n",
         1, "a_Other", 0},
        {"#version 120\nuniform samplerCube c;\nuniform mat4 m;\n"
         "void main() { gl_FragColor = textureCube(c, vec3(1.0)) * m; }\n",
         0, nullptr, 1},
    };
    for (const Case& c : cases) {
        int id = Shader_CreateProgram(kVertex, c.fragment, nullptr, nullptr, 0, nullptr);
        ShaderProgram* p = Shader_GetProgram(id);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->samplerCount, c.samplers);
        if (c.stage0) {
            EXPECT_STREQ(p->samplers[0].name, c.stage0);
        }
        for (int s = 0; s < p->samplerCount; s++) EXPECT_EQ(p->samplers[s].stage, s);
        ASSERT_EQ(p->uniformCount, c.uniforms);
        if (c.uniforms) {
            EXPECT_STREQ(p->uniforms[0].name, "m");
            // A mat4 is four columns of 4 components, so one element takes 4 x 4 = 16 floats.
            EXPECT_EQ(p->uniforms[0].components, 4);
            EXPECT_EQ(p->uniforms[0].matrixSize, 4);
            EXPECT_EQ(p->uniforms[0].floatsPerElement, 16);
        }
    }
}

TEST_F(Shaders, AttributeListUsages)
{
    const char* names[] = {"in_Position", "in_TextureCoord", "in_Normal", "in_Colour1", "in_Color", "in_Extra"};
    int id = Shader_CreateProgram(kVertex, "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", nullptr,
                                  nullptr, 6, names);
    ShaderProgram* p = Shader_GetProgram(id);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->attribListCount, 6);
    // The index counts earlier names with the same usage, not the digit in the name: in_Colour1
    // gets 0 and in_Color, the next colour, gets 1. The unknown in_Extra falls under usage 4,
    // after in_TextureCoord, and so has index 1.
    const int usage[] = {1, 4, 3, 2, 2, 4}, index[] = {0, 0, 0, 0, 1, 1};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(p->attribListUsage[i], usage[i]) << names[i];
        EXPECT_EQ(p->attribListUsageIndex[i], index[i]) << names[i];
    }
    EXPECT_GE(p->attribListLocation[0], 0);
    // A name that the program lacks keeps its place in the list, so positions still match the
    // caller's names.
    EXPECT_EQ(p->attribListLocation[1], -1) << "not in the program";
}

TEST_F(Shaders, FailuresReportWhichStageFailed)
{
    struct Case {
        const char* vertex;
        const char* fragment;
        int fragmentFailed;
    } cases[] = {
        {"#version 120\nvoid main() { nonsense; }\n", "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", 0},
        {kVertex, "#version 120\nvoid main() { gl_FragColor = nonsense; }\n", 1},
    };
    for (const Case& c : cases) {
        char* error = nullptr;
        // Starts at -1, so a call that never sets it cannot pass for a vertex failure, which is 0.
        int failed = -1;
        // The compile log goes to standard output, so it is captured for the search below. The
        // capture ends before the first ASSERT, which could otherwise leave it running.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Shader_CreateProgram(c.vertex, c.fragment, &error, &failed, 0, nullptr), -1);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(failed, c.fragmentFailed);
        // The message is allocated for the caller, who frees it with delete[].
        ASSERT_NE(error, nullptr);
        EXPECT_NE(log.find("Error compiling shader:"), std::string::npos);
        delete[] error;
    }
    // A missing source gives -1 too, and the error outputs may be null.
    EXPECT_EQ(Shader_CreateProgram(nullptr, kVertex, nullptr, nullptr, 0, nullptr), -1);
}

TEST_F(Shaders, LightUniformsCarryFillers)
{
    // Three directional lights and one point light share the slots 0 to 3, but the upload sorts
    // them by kind. The point light in slot 3 therefore becomes point entry 0, and directional
    // entry 3 is left to be filled.
    for (int i = 0; i < 3; i++) {
        Graphics_LightDefineDirection(i, 0, 0, 1, 0x0000FF);
        Graphics_LightEnable(i, true);
    }
    Graphics_LightDefinePoint(3, 1, 2, 3, 50, 0x00FF00);
    Graphics_LightEnable(3, true);
    ShaderProgram* p = Shader_GetProgram(Graphics_DefaultShaderId(kSetLit, 8));
    ASSERT_NE(p, nullptr);
    Graphics_UploadLightUniforms(p, 4);
    auto getUniform = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetUniformfv")));
    auto location = [&](const char* name) { return g_GL.GetUniformLocation(p->program, name); };
    float v[4];
    getUniform(p->program, location("u_LightEnv.m_dirLights_dir[3]"), v);
    EXPECT_EQ(v[1], 1.0f) << "the fourth directional entry is a filler (0, 1, 0, 1)";
    EXPECT_EQ(v[3], 1.0f);
    getUniform(p->program, location("u_LightEnv.m_pointLights_posrange[0]"), v);
    EXPECT_EQ(v[0], 1.0f);
    // The position is in the first three values and the range of 50 in the fourth.
    EXPECT_EQ(v[3], 50.0f);
    // Unused point entries have a black diffuse colour, so they add no light although the arrays
    // are sent at full length.
    for (const char* name : {"u_LightEnv.m_pointLights_diffusecol[1]", "u_LightEnv.m_pointLights_diffusecol[3]"}) {
        getUniform(p->program, location(name), v);
        EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0.0f) << name;
    }
}

}  // namespace
