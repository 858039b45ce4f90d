// The "3D.." registration step: matrices and the frustum, the d3d drawing and model names, the lights and
// the GPU states, each family choosing its names by the game file's major version.
#include "builtins/threed/threed_families.h"

#include "world/gamefile/header.h"

void Function_3D_Init()
{
    ThreeD_RegisterMatrices();
    if (!g_GameHeader.version2) {
        ThreeD_RegisterLegacy();
        ThreeD_RegisterModels();
    }
    ThreeD_RegisterLights();
    ThreeD_RegisterGpuStates();
}
