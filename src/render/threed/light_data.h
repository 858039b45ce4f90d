// The light values game shaders read through their built-in uniforms: per light a direction,
// a position and range, a colour and an intensity (1 on, 0 off), the ambient colour and the
// lighting switch. The light built-ins fill them; applying a game shader uploads them.
#pragma once

#include <cstdint>

constexpr int kShaderLightCount = 8;

struct ShaderLightData {
    float direction[kShaderLightCount][4];
    float posRange[kShaderLightCount][4];
    float colour[kShaderLightCount][4];
    float intensity[kShaderLightCount];
    uint32_t ambient;   // 0xAABBGGRR
    bool lightingEnabled;
};

extern ShaderLightData g_ShaderLights;

// Back to the start values: all zero, ambient opaque white, lighting off.
void ShaderLights_Reset();
