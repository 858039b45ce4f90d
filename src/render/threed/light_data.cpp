// The light values game shaders read.
#include "render/threed/light_data.h"

ShaderLightData g_ShaderLights = {{}, {}, {}, {}, 0xFFFFFFFFu, false};

void ShaderLights_Reset() { g_ShaderLights = ShaderLightData{{}, {}, {}, {}, 0xFFFFFFFFu, false}; }
