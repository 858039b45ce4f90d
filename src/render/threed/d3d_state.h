// 3D state: the 3D-mode switch, the depth of 2D drawing, the projections of the 3D built-ins,
// the world transform and its stack of saved matrices, and transforming a point by it.
#pragma once

struct D3DState {
    float depth2D;            // z of every 2D vertex
    bool cullBypass;          // sprites skip the view-culling test while set
    int stackTop;             // -1 empty, at most 50
};
extern D3DState g_D3D;

int GR_D3D_SetMode(bool on);
bool GR_D3D_SetDepth(float depth);
int GR_D3D_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz);
int GR_D3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                            float angle, float aspect, float znear, float zfar);
int GR_D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
int GR_D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void GR_D3D_TransformSetIdentity();
void GR_D3D_TransformSetTranslation(float x, float y, float z);
void GR_D3D_TransformSetScaling(float x, float y, float z);
void GR_D3D_TransformSetRotationX(float angle);
void GR_D3D_TransformSetRotationY(float angle);
void GR_D3D_TransformSetRotationZ(float angle);
void GR_D3D_TransformSetRotationAxis(float x, float y, float z, float angle);
void GR_D3D_TransformAddTranslation(float x, float y, float z);
void GR_D3D_TransformAddScaling(float x, float y, float z);
void GR_D3D_TransformAddRotationX(float angle);
void GR_D3D_TransformAddRotationY(float angle);
void GR_D3D_TransformAddRotationZ(float angle);
void GR_D3D_TransformAddRotationAxis(float x, float y, float z, float angle);

void GR_D3D_TransformStackClear();
bool GR_D3D_TransformStackEmpty();
bool GR_D3D_TransformStackPush();
bool GR_D3D_TransformStackPop();
bool GR_D3D_TransformStackTop();
bool GR_D3D_TransformStackDiscard();

void GR_D3D_TransformVertex(float* x, float* y, float* z);
