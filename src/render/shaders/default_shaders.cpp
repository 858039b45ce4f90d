// The built-in GLSL programs that draw everything while no game shader is set: 28 permutations
// of one set of sources, chosen per draw by vertex inputs, fog, alpha test and light count.
#include "render/shaders/shader_manager.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Builds the GLSL text of each built-in program from shared pieces and keeps the program ids in a
// table by set and entry. The entry number is a bit field that Defines turns into preprocessor
// lines, so fog, alpha test and light count are fixed when a program is compiled.
// Graphics_CreateDefaultShaders fills the table through Shader_CreateProgram, and
// Graphics_DefaultShaderId looks ids up in it. Graphics_DefaultShaderSources assembles the same
// text again for callers that want the source.
constexpr int kSetSizes[4] = {4, 4, 16, 4};
// Ids returned by Shader_CreateProgram, with -1 for not built. Rows are 16 wide for the largest
// set; in the shorter rows the places past kSetSizes hold 0, which is why lookups must check the
// size first.
int s_ids[4][16] = {{-1, -1, -1, -1}, {-1, -1, -1, -1},
                    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                    {-1, -1, -1, -1}};

// The #version line has to come before everything else in GLSL, so this prefix starts each source.
// LOWPREC is defined as nothing and simply vanishes from the declarations.
const char kPrefix[] = "#version 120\n#define LOWPREC \n";

const char kVertexShared[] = R"(#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5
uniform mat4 bw_Matrices[MATRICES_MAX];
uniform bool bw_LightingEnabled;
uniform bool bw_VS_FogEnabled;
uniform float bw_FogStart;
uniform float bw_RcpFogRange;
#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif
#define MIRROR_WIN32_LIGHTING_EQUATION
struct LightEnv {
    vec4 ambientcol;
    vec4 m_dirLights_dir[MAX_VS_LIGHTS];
    vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
    vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
    vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;
float CalcFogFactor(vec4 pos)
{
#ifdef USE_FOG
    vec4 viewpos = bw_Matrices[MATRIX_WORLD_VIEW] * pos;
    return (viewpos.z - bw_FogStart) * bw_RcpFogRange;
#else
    return 0.0;
#endif
}
vec4 DoDirLight(vec3 ws_normal, vec4 dir, vec4 diffusecol)
{
    float dotresult = dot(ws_normal, dir.xyz);
    return max(0.0, dotresult) * diffusecol;
}
vec4 DoPointLight(vec3 ws_pos, vec3 ws_normal, vec4 posrange, vec4 diffusecol)
{
    vec3 diffvec = ws_pos - posrange.xyz;
    float veclen = length(diffvec);
    diffvec /= veclen;
#ifdef MIRROR_WIN32_LIGHTING_EQUATION
    float atten = veclen < posrange.w ? 1.0 : 0.0;
#else
    float atten = clamp(1.0 - veclen / posrange.w, 0.0, 1.0);
#endif
    float dotresult = dot(ws_normal, diffvec);
    return max(0.0, dotresult) * atten * diffusecol;
}
vec4 DoLighting(vec4 vertexcolour, vec4 objectspacepos, vec3 objectspacenormal)
{
    vec3 ws_normal = -normalize((bw_Matrices[MATRIX_WORLD] * vec4(objectspacenormal, 0.0)).xyz);
    vec3 ws_pos = (bw_Matrices[MATRIX_WORLD] * objectspacepos).xyz;
    vec4 accumcol = vec4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accumcol += DoDirLight(ws_normal, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accumcol += DoPointLight(ws_pos, ws_normal, u_LightEnv.m_pointLights_posrange[i],
                                 u_LightEnv.m_pointLights_diffusecol[i]);
    accumcol *= vertexcolour;
    accumcol += u_LightEnv.ambientcol;
    accumcol = min(vec4(1.0, 1.0, 1.0, 1.0), accumcol);
    accumcol.a = vertexcolour.a;
    return accumcol;
}
)";

// Alpha equal to the reference is discarded too, not just lower alpha. The fog factor arrives
// unclamped from the vertex stage and is clamped here, and fog leaves alpha alone.
const char kFragmentShared[] = R"(uniform sampler2D bw_BaseTexture;
uniform bool bw_PS_FogEnabled;
uniform LOWPREC vec4 bw_FogColour;
uniform bool bw_AlphaTestEnabled;
uniform LOWPREC float bw_AlphaRefValue;
void DoAlphaTest(vec4 colour)
{
#ifdef USE_ALPHATEST
    if (colour.a <= bw_AlphaRefValue) discard;
#endif
}
vec4 DoFog(vec4 colour, float fogval)
{
#ifdef USE_FOG
    return vec4(mix(colour.rgb, bw_FogColour.rgb, clamp(fogval, 0.0, 1.0)), colour.a);
#else
    return colour;
#endif
}
)";

const char kVertexTextured[] = R"(attribute vec3 in_Position;
attribute vec2 in_TextureCoord;
attribute LOWPREC vec4 in_Colour;
varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    v_fFog = CalcFogFactor(pos);
    gl_Position = bw_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";

// Differs from the textured body in reading a normal and replacing the vertex colour with the
// result of DoLighting.
const char kVertexLit[] = R"(attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute vec2 in_TextureCoord;
attribute LOWPREC vec4 in_Colour;
varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    v_fFog = CalcFogFactor(pos);
    gl_Position = bw_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = DoLighting(in_Colour, pos, in_Normal);
    v_vTexcoord = in_TextureCoord;
}
)";

const char kVertexUntextured[] = R"(attribute vec3 in_Position;
attribute LOWPREC vec4 in_Colour;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    v_fFog = CalcFogFactor(pos);
    gl_Position = bw_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
}
)";

// The alpha test sees the colour after the texture is multiplied in but before fog.
const char kFragmentTextured[] = R"(varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 colour = v_vColour * texture2D(bw_BaseTexture, v_vTexcoord);
    DoAlphaTest(colour);
    colour = DoFog(colour, v_fFog);
    gl_FragColor = colour;
}
)";

const char kFragmentUntextured[] = R"(varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 colour = v_vColour;
    DoAlphaTest(colour);
    colour = DoFog(colour, v_fFog);
    gl_FragColor = colour;
}
)";

// Bit 0 is fog, bit 1 alpha test, and in the lit set bits 2 and 3 give the light count as a power
// of two. Entry 14 of the lit set is binary 1110: no fog, alpha test, and 1 << 3 = 8 lights.
std::string Defines(int set, int entry)
{
    std::string s = kPrefix;
    if (entry & 1) s += "#define USE_FOG\n";
    if (entry & 2) s += "#define USE_ALPHATEST\n";
    if (set == kSetLit) s += "#define MAX_VS_LIGHTS " + std::to_string(1 << ((entry >> 2) & 3)) + "\n";
    return s;
}

// The same head goes to both stages, so they agree on USE_FOG and the varying that carries it.
void Assemble(int set, int entry, std::string& vs, std::string& fs)
{
    std::string head = Defines(set, entry);
    const char* vbody = set == kSetLit ? kVertexLit : set == kSetUntextured ? kVertexUntextured : kVertexTextured;
    const char* fbody = set == kSetUntextured ? kFragmentUntextured : kFragmentTextured;
    vs = head + kVertexShared + vbody;
    fs = head + kFragmentShared + fbody;
}

// The copy includes the terminating zero and must be released with delete[].
char* Copy(const std::string& s)
{
    char* out = new char[s.size() + 1];
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

}  // namespace

// Needs a working GL context, since each entry is compiled and linked at once.
void Graphics_CreateDefaultShaders()
{
    for (int set = 0; set < 4; set++) {
        // A set whose first entry already has an id is skipped, so a repeated call does not build
        // it twice.
        if (s_ids[set][0] != -1) continue;
        for (int entry = 0; entry < kSetSizes[set]; entry++) {
            std::string vs, fs;
            Assemble(set, entry, vs, fs);
            s_ids[set][entry] = Shader_CreateProgram(vs.c_str(), fs.c_str(), nullptr, nullptr, 0, nullptr);
        }
    }
}

// The ids are indices into the program table, so once that table is freed they must be reset here;
// otherwise Graphics_CreateDefaultShaders would skip the sets and stale ids would be handed out.
void Graphics_ResetDefaultShaderIds()
{
    for (auto& set : s_ids)
        for (int& id : set) id = -1;
}

// Returns -1 for a set or entry out of range as well as for a program that was not built.
int Graphics_DefaultShaderId(int set, int entry)
{
    if (set < 0 || set > 3 || entry < 0 || entry >= kSetSizes[set]) return -1;
    return s_ids[set][entry];
}

// Both strings are new[] copies that the caller owns; set and entry are not checked here.
void Graphics_DefaultShaderSources(int set, int entry, char** vertex, char** fragment)
{
    std::string vs, fs;
    Assemble(set, entry, vs, fs);
    *vertex = Copy(vs);
    *fragment = Copy(fs);
}
