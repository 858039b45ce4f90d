// The "3D.." registration step: matrices and the frustum, then the lights and GPU states.
#include "builtins/threed_families.h"

void Function_3D_Init()
{
    ThreeD_RegisterMatrices();
}
