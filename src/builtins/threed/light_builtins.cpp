// The light built-ins: eight directional or point lights and the ambient colour, defined and
// switched both in the back end and in the light table game shaders read, and read back.
#include "builtins/threed/threed_families.h"

#include "render/backend/backend_states.h"
#include "render/threed/light_data.h"
#include "render/state/render_state.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/calls/result_arrays.h"
#include "world/gamefile/header.h"

#include <cmath>

namespace {

// Turns script calls into light state kept in two places at once: g_ShaderLights, which shaders
// read, and the back end's own lights. The setters write the shared table first and then make the
// matching back end call, so a change to one side needs the same change on the other. s_kind
// records how a light was last defined, and F_Get relies on it to pick the vector to return.
// ThreeD_RegisterLights binds the functions to script names, and Lights_Reset clears the kinds
// together with the table.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)

constexpr float kByteToUnit = 0.003921569f;

int s_kind[kShaderLightCount];   // 0 directional, 1 point

bool LightIndex(int32_t index)
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and fails like 8
    // does. Callers must return on false before they index the table.
    if (uint32_t(index) < uint32_t(kShaderLightCount)) return true;
    ReportScriptError("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return false;
}

// Splits a packed colour with red in the low byte into floats from 0 to 1. 0x4080FF gives 1.0,
// about 0.502 and about 0.251. The top byte is ignored and alpha is always stored as 1.
void StoreColour(int index, uint32_t colour)
{
    float* c = g_ShaderLights.colour[index];
    c[0] = float(colour & 0xFF) * kByteToUnit;
    c[1] = float((colour >> 8) & 0xFF) * kByteToUnit;
    c[2] = float((colour >> 16) & 0xFF) * kByteToUnit;
    c[3] = 1.0f;
}

BUILTIN(F_DefineAmbient)
{
    SetReal(*result, 0);
    const uint32_t colour = uint32_t(GetArgInt32(args, 0));
    // The ambient colour stays packed, with its top byte as given, so F_GetAmbient can return it
    // unchanged.
    g_ShaderLights.ambient = colour;
    Graphics_LightDefineAmbient(colour);
}

BUILTIN(F_DefineDirection)
{
    SetReal(*result, 0);
    const int32_t index = GetArgInt32(args, 0);
    if (!LightIndex(index)) return;
    const float dx = GetArgFloat(args, 1), dy = GetArgFloat(args, 2), dz = GetArgFloat(args, 3);
    const uint32_t colour = uint32_t(GetArgInt32(args, 4));
    // A zero direction is kept as the script gave it: its components become NaN.
    const float inv = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    const float nx = dx * inv, ny = dy * inv, nz = dz * inv;
    float* d = g_ShaderLights.direction[index];
    // The table holds the direction back towards the light, while the back end gets the direction
    // the light travels. A script direction of (0, 0, 2) is stored as (0, 0, -1) and passed on as
    // (0, 0, 1).
    d[0] = -nx;
    d[1] = -ny;
    d[2] = -nz;
    d[3] = 1.0f;
    // Clearing the other kind's vector stops a redefined light from leaving its old position and
    // range in the table. F_DefinePoint does the reverse.
    for (float& p : g_ShaderLights.posRange[index]) p = 0;
    StoreColour(index, colour);
    s_kind[index] = 0;
    Graphics_LightDefineDirection(index, nx, ny, nz, colour | 0xFF000000u);
}

BUILTIN(F_DefinePoint)
{
    SetReal(*result, 0);
    const int32_t index = GetArgInt32(args, 0);
    if (!LightIndex(index)) return;
    const float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2), z = GetArgFloat(args, 3);
    const float range = GetArgFloat(args, 4);
    const uint32_t colour = uint32_t(GetArgInt32(args, 5));
    for (float& d : g_ShaderLights.direction[index]) d = 0;
    float* p = g_ShaderLights.posRange[index];
    p[0] = x;
    p[1] = y;
    p[2] = z;
    p[3] = range;
    StoreColour(index, colour);
    s_kind[index] = 1;
    Graphics_LightDefinePoint(index, x, y, z, range, colour | 0xFF000000u);
}

BUILTIN(F_Enable)
{
    SetReal(*result, 0);
    const int32_t index = GetArgInt32(args, 0);
    const bool on = GetArgBool(args, 1);
    if (!LightIndex(index)) return;
    // Defining a light never touches its intensity, so in the table a light keeps its on or off
    // state when it is redefined.
    g_ShaderLights.intensity[index] = on ? 1.0f : 0.0f;
    Graphics_LightEnable(index, on);
}

BUILTIN(F_SetLighting)
{
    SetReal(*result, 0);
    const bool on = GetArgBool(args, 0);
    g_ShaderLights.lightingEnabled = on;
    GR_D3D_SetLighting(on);
}

BUILTIN(F_GetAmbient) { SetReal(*result, double(g_ShaderLights.ambient)); }
BUILTIN(F_GetLighting) { SetReal(*result, g_ShaderLights.lightingEnabled ? 1 : 0); }

uint32_t UnitToByte(float f)
{
    const float b = f * 255.0f;
    // The negated test also sends NaN to 0, and clamping comes before the cast because converting
    // an out-of-range float to an integer is undefined. Fractions are cut off: 0.5 gives 127.
    return !(b > 0.0f) ? 0u : b >= 255.0f ? 255u : uint32_t(b);
}

BUILTIN(F_Get)
{
    SetReal(*result, 0);
    if (argc != 1) {
        ReportScriptError("draw_light_get() - wrong number of arguments - should take light index", false);
        return;
    }
    const int32_t index = GetArgInt32(args, 0);
    if (uint32_t(index) >= uint32_t(kShaderLightCount)) {
        ReportScriptError("draw_light_get() - light index out of range", false);
        return;
    }
    // The fourth value depends on the kind: 1 for a defined directional light, the range for a
    // point light.
    const float* v = s_kind[index] == 0 ? g_ShaderLights.direction[index] : g_ShaderLights.posRange[index];
    const float* c = g_ShaderLights.colour[index];
    const uint32_t colour = UnitToByte(c[0]) | UnitToByte(c[1]) << 8 | UnitToByte(c[2]) << 16 | UnitToByte(c[3]) << 24;
    // The order is intensity, kind, the four vector values, then the colour. The colour goes
    // through uint32_t, so a set top byte gives a large positive number.
    const double out[7] = {g_ShaderLights.intensity[index], double(s_kind[index]), v[0], v[1], v[2], v[3], double(colour)};
    SetResultRealArray(result, 7, out);
}

#undef BUILTIN

}  // namespace

void ThreeD_RegisterLights()
{
    if (!g_GameHeader.version2) {
        Function_Add("d3d_light_define_ambient", F_DefineAmbient, 1, 0);
        Function_Add("d3d_light_define_direction", F_DefineDirection, 5, 0);
        Function_Add("d3d_light_define_point", F_DefinePoint, 6, 0);
        Function_Add("d3d_light_enable", F_Enable, 2, 0);
        Function_Add("d3d_set_lighting", F_SetLighting, 1, 0);
        return;
    }
    Function_Add("draw_light_define_ambient", F_DefineAmbient, 1, 0);
    Function_Add("draw_light_define_direction", F_DefineDirection, 5, 0);
    Function_Add("draw_light_define_point", F_DefinePoint, 6, 0);
    Function_Add("draw_light_enable", F_Enable, 2, 0);
    Function_Add("draw_set_lighting", F_SetLighting, 1, 0);
    Function_Add("draw_light_get_ambient", F_GetAmbient, 0, 0);
    Function_Add("draw_light_get", F_Get, 1, 0);
    Function_Add("draw_get_lighting", F_GetLighting, 0, 0);
}

// The table's kinds go back to directional with the rest of the light data.
void Lights_Reset()
{
    // Without this, F_Get would go on reading the position vector of a light that was a point
    // light before the reset.
    for (int& k : s_kind) k = 0;
    ShaderLights_Reset();
}
