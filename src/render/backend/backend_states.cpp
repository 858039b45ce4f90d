// Render and sampler states as the OpenGL back end applies them, the lights and their uniforms.
#include "render/backend/backend_states.h"

#include "render/backend/gl_api.h"
#include "render/shaders/shader_manager.h"
#include "render/backend/textures.h"

#include <cstring>

// Translates numbered render states into GL calls and keeps the values that shaders need in
// g_BackendStates. Depth, blend, cull and stencil states reach GL as soon as they are set; alpha
// test, fog and lighting are only recorded here, and the fog and alpha values go out later as
// uniforms. Lights live in a file-local table of eight slots with an enable mask, and each change
// to either refreshes a cached count. The upload functions make the given program current, then
// send the stored values to the uniform locations it has.
BackendStates g_BackendStates;

namespace {

// One light slot. For kind 0 the vector is a direction, for kind 1 a position; its fourth
// component is 0 or 1 to match, but the upload sends the range in that place.
struct Light {
    float colour[4];
    float vector[4];
    float range;
    int32_t kind;
};
Light s_lights[8];
float s_ambient[4] = {0, 0, 0, 1};
// Bit i enables slot i. Defining a light does not set its bit, so it has no effect until
// Graphics_LightEnable is called.
uint32_t s_lightMask;
int s_lightCount;

// Input values start at 1, so 5 reads kFactors[4], GL_SRC_ALPHA, and 6 gives
// GL_ONE_MINUS_SRC_ALPHA. Values outside 1 to 11 give GL_ZERO.
GLenum BlendFactor(uint32_t v)
{
    static const GLenum kFactors[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                                      GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return v >= 1 && v <= 11 ? kFactors[v - 1] : GL_ZERO;
}

// Values count from 1, so 4 gives GL_LEQUAL. Whatever falls outside 1 to 7, including 0 and 8,
// becomes GL_ALWAYS and lets the test pass.
GLenum Compare(uint32_t v)
{
    static const GLenum kCompare[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
    return v >= 1 && v <= 7 ? kCompare[v - 1] : GL_ALWAYS;
}

GLenum StencilOp(int32_t v)
{
    static const GLenum kOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR, GL_DECR};
    return v >= 1 && v <= 8 ? kOps[v - 1] : GL_KEEP;
}

// Red is the lowest byte: 0xFF8000 gives red 0, green 128/255 (about 0.502) and blue 1. The top
// byte is ignored and alpha is fixed at 1.
void ColourOf(uint32_t bgr, float out[4])
{
    out[0] = float(bgr & 0xFF) / 255.0f;
    out[1] = float((bgr >> 8) & 0xFF) / 255.0f;
    out[2] = float((bgr >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// Keeps the larger of the two per-kind totals, because the upload pads both arrays to one common
// length. Three enabled directional lights and one point light give 3.
void Recount()
{
    int directional = 0, point = 0;
    for (int i = 0; i < 8; i++) {
        if (!(s_lightMask & (1u << i))) continue;
        if (s_lights[i].kind == 0) directional++;
        else if (s_lights[i].kind == 1) point++;
    }
    s_lightCount = directional > point ? directional : point;
}

}  // namespace

// Nothing is compared with the previous value, so a repeated state is sent to GL again.
void Graphics_SetRenderState(int state, uint32_t v)
{
    BackendStates& s = g_BackendStates;
    switch (state) {
    case 1:
        s.depthTest = v != 0;
        v ? g_GL.Enable(GL_DEPTH_TEST) : g_GL.Disable(GL_DEPTH_TEST);
        break;
    case 4:
        s.depthWrite = v != 0;
        g_GL.DepthMask(v ? GL_TRUE : GL_FALSE);
        break;
    case 5: s.alphaTest = v != 0; break;
    case 6:
        s.blendSource = BlendFactor(v);
        // GL takes both factors in one call, so the half that did not change is resent from the
        // record. The record holds GL factors, not the caller's numbers.
        g_GL.BlendFunc(s.blendSource, s.blendDest);
        break;
    case 7:
        s.blendDest = BlendFactor(v);
        g_GL.BlendFunc(s.blendSource, s.blendDest);
        break;
    case 8:
        s.cullMode = int32_t(v);
        if (v == 1 || v == 2) {
            g_GL.Enable(GL_CULL_FACE);
            // Flipping y mirrors the winding of triangles, so the front face depends on g_YFlip as
            // well as the mode. With g_YFlip 1, mode 1 gives GL_CCW and mode 2 GL_CW; otherwise
            // they swap. A later change of g_YFlip takes effect here only when this state is set
            // again.
            bool ccw = (v == 1) == (g_YFlip == 1);
            g_GL.FrontFace(ccw ? GL_CCW : GL_CW);
        } else {
            g_GL.Disable(GL_CULL_FACE);
        }
        break;
    case 9: g_GL.DepthFunc(Compare(v)); break;
    case 10: s.alphaRef = int32_t(v); break;
    case 12: v ? g_GL.Enable(GL_BLEND) : g_GL.Disable(GL_BLEND); break;
    case 13: s.fog = v != 0; break;
    case 15:
        s.fogColour[0] = float(v & 0xFF) * 0.003921569f;
        s.fogColour[1] = float((v >> 8) & 0xFF) * 0.003921569f;
        s.fogColour[2] = float((v >> 16) & 0xFF) * 0.003921569f;
        s.fogColour[3] = 1.0f;
        break;
    // The argument carries the bits of a float, so they are copied, not converted: 0x3F800000
    // becomes 1.0. A cast would give a huge number instead.
    case 17: std::memcpy(&s.fogStart, &v, 4); break;
    case 18: std::memcpy(&s.fogEnd, &v, 4); break;
    case 21: s.lighting = v != 0; break;
    // Bits 0 to 3 switch red, green, blue and alpha writes; a value of 7 writes colour and leaves
    // the target's alpha alone.
    case 24: g_GL.ColorMask(v & 1 ? GL_TRUE : GL_FALSE, v & 2 ? GL_TRUE : GL_FALSE, v & 4 ? GL_TRUE : GL_FALSE,
                            v & 8 ? GL_TRUE : GL_FALSE);
        break;
    case 25:
        s.stencilTest = v != 0;
        v ? g_GL.Enable(GL_STENCIL_TEST) : g_GL.Disable(GL_STENCIL_TEST);
        break;
    // The three operations share one GL call, so the changed one is stored first and all three are
    // then sent. The record keeps the caller's numbers and StencilOp translates them on each call.
    case 26: case 27: case 28:
        (state == 26 ? s.stencilFail : state == 27 ? s.stencilZFail : s.stencilPass) = int32_t(v);
        g_GL.StencilOp(StencilOp(s.stencilFail), StencilOp(s.stencilZFail), StencilOp(s.stencilPass));
        break;
    case 29: case 30: case 31:
        (state == 29 ? s.stencilFunc : state == 30 ? s.stencilRef : s.stencilReadMask) = int32_t(v);
        g_GL.StencilFunc(Compare(uint32_t(s.stencilFunc)), s.stencilRef, GLuint(s.stencilReadMask));
        break;
    case 32:
        s.stencilWriteMask = v;
        g_GL.StencilMask(v);
        break;
    default: break;   // unused, ignored or out of range
    }
}

void Graphics_SetSamplerState(int stage, int state, uint32_t value)
{
    if (stage < 0 || stage > 7 || state < 0 || state > 9) return;
    // State 9 passes the range check but has no column in the table, which holds 0 to 8, so it is
    // not stored. The stage is still activated for it.
    if (state <= 8) g_BackendStates.sampler[stage][state] = value;
    Graphics_ActivateStage(stage);
}

void Graphics_LightDefineAmbient(uint32_t colour) { ColourOf(colour, s_ambient); }

void Graphics_LightDefineDirection(int light, float dx, float dy, float dz, uint32_t colour)
{
    // Masking keeps the index inside the table by wrapping it: 8 lands in slot 0 and -1 in slot 7.
    Light& l = s_lights[light & 7];
    ColourOf(colour, l.colour);
    l.vector[0] = dx;
    l.vector[1] = dy;
    l.vector[2] = dz;
    l.vector[3] = 0.0f;
    l.range = 1000000.0f;
    l.kind = 0;
    // An enabled slot may just have changed kind, which can change the count even though the mask
    // did not.
    Recount();
}

void Graphics_LightDefinePoint(int light, float x, float y, float z, float range, uint32_t colour)
{
    Light& l = s_lights[light & 7];
    ColourOf(colour, l.colour);
    l.vector[0] = x;
    l.vector[1] = y;
    l.vector[2] = z;
    l.vector[3] = 1.0f;
    // A zero, negative or NaN range fails the comparison and becomes 0.001, so the stored range is
    // positive.
    l.range = range > 0 ? range : 0.001f;
    l.kind = 1;
    Recount();
}

void Graphics_LightEnable(int light, bool on)
{
    uint32_t bit = 1u << (light & 7);
    s_lightMask = on ? (s_lightMask | bit) : (s_lightMask & ~bit);
    Recount();
}

int Graphics_LightCount() { return s_lightCount; }

void Graphics_ResetLights()
{
    // Zeroed slots have kind 0, so enabling one before defining it counts as a directional light
    // with a black colour.
    std::memset(s_lights, 0, sizeof s_lights);
    s_ambient[0] = s_ambient[1] = s_ambient[2] = 0.0f;
    s_ambient[3] = 1.0f;
    s_lightMask = 0;
    s_lightCount = 0;
}

void Graphics_UploadFogUniforms(ShaderProgram* p)
{
    const BackendStates& s = g_BackendStates;
    // GL writes uniforms into the current program, so this must come before the calls below. A
    // location of -1 means the program has no such uniform and it is skipped.
    Shader_UseGL(p->program);
    const int32_t* u = p->uniformLocation;
    if (u[kU_VSFogEnabled] != -1) g_GL.Uniform1i(u[kU_VSFogEnabled], s.fog);
    if (u[kU_PSFogEnabled] != -1) g_GL.Uniform1i(u[kU_PSFogEnabled], s.fog);
    if (u[kU_FogStart] != -1) g_GL.Uniform1f(u[kU_FogStart], s.fogStart);
    float range = s.fogEnd - s.fogStart;
    // Sends the reciprocal of the fog distance: start 100 and end 300 give 1/200, or 0.005. An
    // empty or reversed range sends 1 and avoids dividing by zero.
    if (u[kU_RcpFogRange] != -1) g_GL.Uniform1f(u[kU_RcpFogRange], range > 0 ? 1.0f / range : 1.0f);
    if (u[kU_FogColour] != -1) g_GL.Uniform4fv(u[kU_FogColour], 1, s.fogColour);
}

void Graphics_UploadAlphaTestUniforms(ShaderProgram* p)
{
    Shader_UseGL(p->program);
    const int32_t* u = p->uniformLocation;
    // The flag goes out as 1 without reading alphaTest, so the choice to call this function is
    // what turns the test on.
    if (u[kU_AlphaTestEnabled] != -1) g_GL.Uniform1i(u[kU_AlphaTestEnabled], 1);
    if (u[kU_AlphaRefValue] != -1) g_GL.Uniform1f(u[kU_AlphaRefValue], float(g_BackendStates.alphaRef) * (1.0f / 255.0f));
}

// Packs enabled lights by kind into two arrays of count entries, in slot order and without gaps:
// point lights in slots 1 and 4 become entries 0 and 1. Lights beyond count are dropped, and a
// count below 1 sends nothing, not even the ambient colour.
void Graphics_UploadLightUniforms(ShaderProgram* p, int count)
{
    if (count < 1) return;
    if (count > 8) count = 8;
    float dirVec[8][4], dirCol[8][4], pointVec[8][4], pointCol[8][4];
    int nd = 0, np = 0;
    for (int i = 0; i < 8; i++) {
        if (!(s_lightMask & (1u << i))) continue;
        const Light& l = s_lights[i];
        if (l.kind == 1 && np < count) {
            float v[4] = {l.vector[0], l.vector[1], l.vector[2], l.range};
            std::memcpy(pointVec[np], v, sizeof v);
            std::memcpy(pointCol[np++], l.colour, sizeof l.colour);
        } else if (l.kind == 0 && nd < count) {
            float v[4] = {l.vector[0], l.vector[1], l.vector[2], l.range};
            std::memcpy(dirVec[nd], v, sizeof v);
            std::memcpy(dirCol[nd++], l.colour, sizeof l.colour);
        }
    }
    // Unused entries get a zero colour with a unit-length vector and range 1, so no uninitialised
    // stack values are uploaded.
    static const float kFillVec[4] = {0, 1, 0, 1}, kFillCol[4] = {0, 0, 0, 0};
    for (; nd < count; nd++) {
        std::memcpy(dirVec[nd], kFillVec, sizeof kFillVec);
        std::memcpy(dirCol[nd], kFillCol, sizeof kFillCol);
    }
    for (; np < count; np++) {
        std::memcpy(pointVec[np], kFillVec, sizeof kFillVec);
        std::memcpy(pointCol[np], kFillCol, sizeof kFillCol);
    }
    Shader_UseGL(p->program);
    const int32_t* u = p->uniformLocation;
    if (u[kU_LightAmbient] != -1) g_GL.Uniform4fv(u[kU_LightAmbient], 1, s_ambient);
    if (u[kU_DirLightDir] != -1) g_GL.Uniform4fv(u[kU_DirLightDir], count, &dirVec[0][0]);
    if (u[kU_DirLightColour] != -1) g_GL.Uniform4fv(u[kU_DirLightColour], count, &dirCol[0][0]);
    if (u[kU_PointLightPosRange] != -1) g_GL.Uniform4fv(u[kU_PointLightPosRange], count, &pointVec[0][0]);
    if (u[kU_PointLightColour] != -1) g_GL.Uniform4fv(u[kU_PointLightColour], count, &pointCol[0][0]);
}
