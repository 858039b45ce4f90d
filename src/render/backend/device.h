// The device layer of the OpenGL back end: start-up state and the capability probe, the screen
// target, the frame bracket and the present decision, viewport and scissor (top-left caller
// coordinates), frame-buffer binding, the display answers, and shut-down.
#pragma once

#include <cstdint>

struct PlatformTexture;

struct GraphicsDevice {
    bool present;                  // Graphics_Init ran; frame, matrix and clear work only then
    bool frameOpen;
    bool presentThisFrame;         // read by the platform main loop: swap only when set
    PlatformTexture* screen;       // the screen target
    int32_t screenWidth, screenHeight;
    int32_t gameWindowWidth, gameWindowHeight;
    int32_t viewport[4];           // x, y, width, height as last given, top-left origin
    bool defaultInterpolation;     // option bit 3
    bool applicationSurface;       // option bit 4
    bool windowDepth;              // the window's visual has a depth buffer
    bool windowStencil;            // ... and a stencil buffer
    uint32_t boundFramebuffer;     // the last frame buffer bound (0: the window)
    const char* bindFile;          // the bind-site record of Graphics_BindFramebuffer
    int32_t bindLine;
};
extern GraphicsDevice g_Device;

struct GraphicsCaps {
    int32_t maxTextureSize;
    bool bufferObjects;
    bool nonPow2;
    bool depth24;
    bool packedDepthStencil;
    bool stencil8;
    bool lodRange;
    bool lodBias;
    bool anisotropic;
    int32_t maxAnisotropy;
    int32_t esMajor, esMinor;
    char* glslVersion;             // owned copy, or "0"
};
extern GraphicsCaps g_GraphicsCaps;

// 1 when the back end started; 0 when the driver cannot run it (message logged).
int Graphics_Init(void* unused, int width, int height, int optionBits);
void Graphics_InitCapabilities();
int CreateScreenM(int width, int height);
void GraphicsResetM();
int Graphics_Reset();
void Graphics_FreeScreen();
void Graphics_Shutdown();
void Graphics_BeginScene();
void Graphics_EndScene();
int Graphics_RequestPresent();
void Graphics_SetViewport(int x, int y, int width, int height);
void Graphics_BindFramebuffer(int name);
// Records the caller's site for the diagnostic of a bind of frame buffer -1.
#define GRAPHICS_BIND_SITE() (g_Device.bindFile = __FILE__, g_Device.bindLine = __LINE__)
void Graphics_SelectDrawBuffers();
bool Graphics_ShadersSupported();
void Graphics_DisplayReset(bool vsync);
int Graphics_DisplayMouseGetX();
int Graphics_DisplayMouseGetY();
void Graphics_DisplayMouseSet(int x, int y);
void PrepareForDialogM();
int Graphics_GetFogKind();

int Graphics_GetDisplayFrequency();
int Graphics_GetDisplayColourDepth();
int Graphics_DisplayTestAll();
int SetDisplayModeM(int width, int height, int frequency, int depth);
int Graphics_DisplaySetSize(int width, int height);
int Graphics_DisplaySetFrequency(int frequency);
int Graphics_DisplaySetColourDepth(int depth);

// True when the -intel option asks for clears drawn as quads.
bool Graphics_ClearByDrawing();
