// The front end's frame and set-up layer: graphics start-up on the window's context, the
// graphics size, viewport and view projection, the view and world culling rectangles that
// drawing tests against, the display reset, shut-down, and the frame bracket of the main loop.
#pragma once

#include <cstdint>

struct PlatformTexture;

struct CullRect {
    int32_t left, top, right, bottom;
};

struct GraphicsFrameState {
    int32_t graphicsWidth, graphicsHeight;   // 640 x 480 at start
    int32_t viewport[4];                     // -1 each at start
    float view[5];                           // x, y, width, height, angle; -1 each at start
    CullRect viewCull;
    CullRect worldCull;
    bool worldTransformChanged;
    int64_t presentTime;                     // microseconds the last present request took
};
extern GraphicsFrameState g_GraphicsFrame;

bool GR_D3D_Init(void* window, int width, int height, uint32_t optionBits);
void GR_D3D_SetViewport(int x, int y, int width, int height);
void GR_SetViewProjection(float x, float y, float width, float height, float angle);
void GR_SetCullRect(float x, float y, float width, float height, float angle);
void GR_Transform_SetDirty();
void GR_UpdateWorldCullRect();
void GR_D3D_SetGraphicsSize(int width, int height);
void GR_D3D_GetGraphicsSize(int* width, int* height);
bool GR_D3D_Reset();
void GR_D3D_Finish();
int Start_Frame();
int End_Frame(bool present);
// The number of frames ended so far: what drawn this frame is stamped with (glyph cache cells).
uint32_t GR_FrameNumber();

// The 1 x 1 opaque white texture untextured 2D drawing uses (null before start-up).
PlatformTexture* GR_WhiteTexture();

// Float to int32 as the culling and window mapping need it: truncation toward zero, 0 for NaN,
// saturated outside the int32 range.
int32_t GR_TruncToInt(double v);
