// Textures of the OpenGL back end: the PlatformTexture record, blank and pixel textures, the
// lazily made GL texture, binding on the eight stages with the sampler settings of the
// render-state cache, render-target parts (frame buffer, depth and stencil), the default white
// texture and the Y-flip factor (+1 drawing to the window, -1 drawing into a render target).
#pragma once

#include <cstdint>

using GLuintName = unsigned int;
constexpr GLuintName kNoGLName = 0xFFFFFFFFu;   // "-1": no GL object

// Texture flags.
constexpr uint8_t kTexNoScale = 0x02;
constexpr uint8_t kTexNonPow2 = 0x04;
constexpr uint8_t kTexMarkedForMips = 0x10;
constexpr uint8_t kTexHasMips = 0x20;
constexpr uint8_t kTexUploaded = 0x40;

// AllocTexture flags.
constexpr int kAllocRenderTarget = 2;
// A render target stored in the window's channel order (blue first), for the target the frame
// is drawn into and then copied to the window: Mesa's software rasteriser draws into such a
// target about as fast as into the window, a fifth faster than into one stored red first.
// Other targets keep red first: between two targets stored blue first, its fast path samples a
// part of one drawn into the other at the wrong place.
constexpr int kAllocWindowOrder = 4;
// The record and the pixel copy of a texture that is no render target are asked for as blocks
// that may be refused: AllocTexture then answers null (the caller has a failure answer to give).
constexpr int kAllocMayRefuse = 8;

struct PlatformTexture {
    int32_t format;            // 6 8-bit RGBA, 11 RGBA 4-4-4-4, 12 and 13 special surfaces
    int32_t width, height;
    uint8_t flags;
    GLuintName texture;        // kNoGLName until made
    GLuintName framebuffer;
    GLuintName depthBuffer;
    GLuintName stencilBuffer;
    // A render target whose depth and stencil buffers are made when drawing first tests them
    // (RenderTarget_NeedDepth), and the stencil value they then start with.
    bool depthOnUse;
    int32_t stencilStart;
    bool windowOrder;          // made with kAllocWindowOrder
    uint32_t* pixels;          // CPU copy (width x height + 16 spare bytes) or null
    const uint8_t* source;     // image data not owned, or null
    int32_t sourceSize;
    PlatformTexture* next;
    uint64_t serial;           // unique per record made: tells a new texture from a freed one
};

struct TextureInfo {
    int32_t width, height, bits, format;
};

// A new texture record (its GL texture made now when a device is present and it is a render
// target, else when first bound). A render target larger than the driver's largest texture is
// made that large; null for one the driver leaves incomplete.
PlatformTexture* AllocTexture(int width, int height, int flags, int format);
// A texture made from PNG, "RAW " or PVR data (not owned; it must outlive the texture). Only
// the header is read now: the image is decoded and uploaded at first use. Data of another
// kind gives a texture of size 0 that prints "FAILED" when used.
PlatformTexture* CreateTextureFromData(const uint8_t* data, int size, TextureInfo* info, int format, bool scale);
// A texture holding a copy of the pixels; null when its memory is refused.
PlatformTexture* CreateTextureFromPixels(const uint32_t* pixels, int width, int height, TextureInfo* info);
bool UpdateTexture(PlatformTexture* t, int width, int height, const uint32_t* pixels);
// Uploads a rectangle of the pixel copy again; false without a pixel copy.
bool UpdateTextureRect(PlatformTexture* t, int x, int y, int width, int height);
// Makes the GL texture now (with the mip mode of stage 0).
void PrefetchTexture(PlatformTexture* t);
// Makes the GL texture when it has none (render targets about to be drawn into).
void Texture_MakeMissing(PlatformTexture* t);
// The texture's 32-bit pixels: decoded PNG data (then *mustFree is set and the caller ends
// with FreePNGData), the pixels of "RAW " 32-bit data, or the pixel copy; null otherwise.
const uint32_t* GetTexturePixels(PlatformTexture* t, bool* mustFree);
// Deletes the GL objects of every texture, or (all false) of those never uploaded from
// stored data; they are made again on next use.
void Texture_FlushAll(bool all);
PlatformTexture* Texture_ListHead();
void FlushTexture(PlatformTexture* t);
void FreeTexture(PlatformTexture* t);
// Deletes the GL objects of every texture (the records stay and remake them on next use).
void Texture_FlushAllGL();

void SetTexture(int stage, PlatformTexture* t);
void Graphics_ActivateStage(int stage);
void ApplyTextureParameters();
void Graphics_BeginFrameTextures();
void CreateDefaultTexture();
void FreeDefaultTexture();
PlatformTexture* Texture_GetDefault();
PlatformTexture* Texture_BoundOn(int stage);   // null = the default texture
int Texture_ActiveStage();
void Texture_SetActiveStageRecord(int stage);  // the frame end made unit 0 active itself
int Graphics_GetMaxTextureSize();
long Texture_ChangesThisFrame();
void Texture_ResetFrameCounter();

// The Y-flip factor: +1 while the window is the target, -1 while a render target is.
extern int g_YFlip;

// The current render target as binding and draw-buffer choice see it: its frame buffer (0 for
// the window), the GL textures attached as colour targets, and its size.
struct RenderTargetEntry {
    GLuintName framebuffer;
    GLuintName colour[4];
    int32_t width, height;
    bool depth, stencil;   // the target has a depth buffer, a stencil buffer
    bool depthOnUse;       // its depth and stencil buffers are still to be made
};
const RenderTargetEntry& RenderTarget_Current();
void RenderTarget_ResetState();   // back to the window entry, not yet set up

// The render-target stack: 100 entries above the window. Push copies the current entry; Set
// binds a texture's frame buffer (slot 0) or attaches it as another colour target; Pop goes
// back to the entry below. False when full, for a slot out of range, or at the window.
bool PushRenderTarget();
bool SetRenderTarget(int slot, PlatformTexture* t);
bool PopRenderTarget();
int RenderTarget_Depth();

// Depth and stencil buffers cost memory, a clear every frame and a software rasteriser's time
// even while no test reads them, so a render target made with them gets them only when drawing
// first tests depth or stencil in it. Until then a clear of the whole target is noted instead of made (the buffers start
// as it leaves them: depth 1.0, its stencil value); a clear of a part makes them first.
// Whether the current target's buffers are still to be made:
bool RenderTarget_DepthPending();
// Makes them now, as the clears so far left them, when they are still to be made.
void RenderTarget_NeedDepth();
// A clear of the whole current target, noted while its buffers are still to be made.
void RenderTarget_NoteWholeClear(int stencil);
// Depth (and stencil) buffers for a render target whose frame buffer is bound now.
void Texture_AttachDepthStencil(PlatformTexture* t);

// Render targets made while this is false get no depth or stencil buffers (true at start).
extern bool g_SurfaceDepthEnabled;

// Forgets every texture record and the stage bindings (shut-down of the back end).
void Textures_Shutdown();
