// The receiving side of the render-state cache in the OpenGL back end: render states turned into
// GL calls or shader inputs, the per-stage sampler tables, the five matrices every shader gets,
// clearing the current target, the eight lights, and the fog, alpha-test and light uniforms.
#pragma once

#include <cstdint>

class CMatrix;
struct ShaderProgram;

enum MatrixIndex : int {
    kMatrixView = 0, kMatrixProjection = 1, kMatrixWorld = 2, kMatrixWorldView = 3,
    kMatrixWorldViewProjection = 4, kMatrixCount = 5,
};

// Back-end render-state values the shaders and program selection read.
struct BackendStates {
    bool alphaTest;
    int32_t alphaRef;
    uint32_t blendSource, blendDest;   // GL factors
    int32_t cullMode;
    bool fog;
    float fogColour[4];
    float fogStart, fogEnd;
    bool lighting;
    int32_t stencilFail, stencilZFail, stencilPass;
    int32_t stencilFunc, stencilRef, stencilReadMask;
    uint32_t sampler[8][9];            // sampler states 0..8 per stage
    // What GL tests and writes of depth and stencil now (GL's own defaults at start).
    bool depthTest, stencilTest;
    bool depthWrite;
    uint32_t stencilWriteMask;
};
extern BackendStates g_BackendStates;

void Graphics_SetRenderState(int state, uint32_t value);
void Graphics_SetSamplerState(int stage, int state, uint32_t value);

void Graphics_GetMatrix(int index, CMatrix& out);
void Graphics_SetMatrix(int index, const CMatrix& m);
void Graphics_SetWorldViewProjection(const CMatrix* world, const CMatrix* view, const CMatrix* projection);
const float* Graphics_MatrixArray();   // the 80 floats uploaded as bw_Matrices
// Changes with every change of the matrices (and at start-up): a program that holds the
// matrices of the current version is not sent them again.
uint32_t Graphics_MatrixVersion();

// colour 0xAABBGGRR; flags bit 0 colour, bit 1 depth and stencil.
void Graphics_Clear(uint32_t colour, float depth, int stencil, int flags);

void Graphics_LightDefineAmbient(uint32_t colour);
void Graphics_LightDefineDirection(int light, float dx, float dy, float dz, uint32_t colour);
void Graphics_LightDefinePoint(int light, float x, float y, float z, float range, uint32_t colour);
void Graphics_LightEnable(int light, bool on);
int Graphics_LightCount();             // L: enabled directional or point lights, whichever more
void Graphics_ResetLights();

void Graphics_UploadFogUniforms(ShaderProgram* program);
void Graphics_UploadAlphaTestUniforms(ShaderProgram* program);
void Graphics_UploadLightUniforms(ShaderProgram* program, int count);

// Resets the back-end values and matrices to their start (identity matrices, no lights).
void Graphics_ResetBackendStates();
