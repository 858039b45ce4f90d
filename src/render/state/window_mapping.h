// The graphics layer's view of the game window: the size the game draws for, the letterbox
// around an application surface that keeps its aspect ratio, caption, colour and size limits,
// and the mapping between window pixels and room coordinates through the room's views.
#pragma once

#include <cstdint>

class CMatrix;

// What room drawing and surfaces tell the mapping (defaults: no surface in use, scale 1).
struct WindowMappingInputs {
    int32_t surfaceWidth, surfaceHeight;   // the application surface's size
    bool surfaceInUse;
    float portScaleX, portScaleY;
};
extern WindowMappingInputs g_WindowMappingInputs;

struct WindowViewMapping {
    bool inUse;
    float viewX, viewY, viewW, viewH;
    float portX, portY, portW, portH;
    float angle;
    int32_t surface;
    int32_t cameraId;
};

struct WindowState {
    bool appSurfaceEnabled;
    bool keepAspect;
    int32_t width, height;                 // the size the game draws for
    int32_t minWidth, maxWidth, minHeight, maxHeight;
    uint32_t colour;
    char* caption;
    WindowViewMapping mappings[32];
    int32_t mappingCount;
};
extern WindowState g_WindowState;

// The view-projection matrix of a camera and its inverse, for the mapping in camera mode;
// false when no camera has the id. Installed by the camera manager.
extern bool (*g_WindowCameraMatrices)(int32_t camera, CMatrix* viewProj, CMatrix* invViewProj);

void GR_Window_Init();
// Frees the caption at the end of a run, so that a game switch starts from nothing of the last run.
void GR_Window_Shutdown();
int32_t GR_Window_GetWidth();
int32_t GR_Window_GetHeight();
void GR_Window_SetSize(int32_t width, int32_t height);   // the graphics size (creation, reset, surface)
void GR_Window_SetMinWidth(int32_t v);
void GR_Window_SetMaxWidth(int32_t v);
void GR_Window_SetMinHeight(int32_t v);
void GR_Window_SetMaxHeight(int32_t v);
void GR_GetAppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
void GR_Window_SetViewMapping(int index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                              float viewW, float viewH, float angle, int32_t surface, int32_t cameraId);
void GR_Window_ClearViewMapping(int index);
void GR_Window_MapToView(int index, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
void GR_Window_MapFromView(int index, float roomX, float roomY, int32_t* x, int32_t* y);
int GR_Window_FindViewAt(int32_t x, int32_t y);
void GR_Window_MapToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
int32_t GR_Window_MouseGetX();
int32_t GR_Window_MouseGetY();
int32_t GR_Window_ViewMouseGetX(int view);
int32_t GR_Window_ViewMouseGetY(int view);
int32_t GR_Window_GetMouseRoomX(int device);
int32_t GR_Window_GetMouseRoomY(int device);
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// A run-time resize of the window (window_set_size, window_set_rectangle): one the display and
// its driver cannot take, a side past the display protocol's 16-bit coordinates or more pixels
// than the driver's largest texture holds, is refused with a line and the window keeps its
// size; false then.
bool GR_Window_Resize(int32_t width, int32_t height);
void GR_Window_SetColour(uint32_t colour);
uint32_t GR_Window_GetColour();
void GR_Window_SetCaption(const char* text);
const char* GR_Window_GetCaption();
