// The registrars of the 3D step ("3D.."): matrices and the view frustum, the older d3d drawing
// names, the d3d model names, the lights and the GPU render states, each beside its built-ins.
#pragma once

// The "3D.." step: the families below in this order, each choosing its names by the game
// file's major version.
void Function_3D_Init();

void ThreeD_RegisterMatrices();    // matrix_builtins.cpp
void ThreeD_RegisterLegacy();      // d3d_builtins.cpp
void ThreeD_RegisterModels();      // d3d_model_builtins.cpp
void ThreeD_RegisterLights();      // light_builtins.cpp
void ThreeD_RegisterGpuStates();   // gpu_state_builtins.cpp

// The script matrix stack back at its start: empty, slot 0 the identity.
void MatrixStack_Reset();

// The light table back at its start (all lights directional and off, ambient opaque white).
void Lights_Reset();
