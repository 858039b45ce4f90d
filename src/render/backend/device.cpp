// The OpenGL device: start-up, the capability probe, the screen target, the frame bracket,
// viewport and frame-buffer binding, display answers and shut-down.
#include "render/backend/device.h"

#include "render/state/debug_overlay.h"
#include "render/state/frame_profiler.h"

#include "core/system/console.h"
#include "render/backend/backend_states.h"
#include "render/backend/gl_api.h"
#include "render/state/render_settings.h"
#include "render/shaders/shader_manager.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "platform/window/window_ops.h"
#include "platform/window/x11_window.h"
#include "platform/system/command_line.h"
#include "core/memory/memory.h"
#include "script/value.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Starts the GL back end, brackets each frame and tears everything down again, with g_Device as
// the shared record of what is active. Start-up loads the entry points and checks the driver
// before the first state call, then probes capabilities, creates the screen target and sets up
// shaders. Beginning a scene holds back presentation, and ending it flushes the drawing and
// decides whether the frame may be shown. Shutdown clears the record, so later frame calls do
// nothing until the device is started again.
GraphicsDevice g_Device;
GraphicsCaps g_GraphicsCaps;

namespace {

// The window's own draw buffer, asked for once by Graphics_SelectDrawBuffers; 0 means it has not
// been asked yet.
GLint s_defaultDrawBuffer;

// The string belongs to the driver and may be null, so callers test it before use and copy it if
// they keep it.
const char* GLText(GLenum name)
{
    return reinterpret_cast<const char*>(g_GL.GetString(name));
}

void SetCapabilityDefaults()
{
    GraphicsCaps& c = g_GraphicsCaps;
    // The version text is an owned copy, so it must be freed before the assignment below
    // overwrites its pointer. This lets the probe run more than once without leaking it.
    MemoryManager::Free(c.glslVersion);
    c = GraphicsCaps{};
    // These features are assumed present from the start. The probe only ever turns flags on, so
    // for them a missing extension string changes nothing.
    c.bufferObjects = c.nonPow2 = c.depth24 = c.packedDepthStencil = c.lodRange = c.lodBias = true;
    c.maxAnisotropy = 1;
    c.esMajor = 1;
}

// Refuses a driver that cannot run the back end; the reason goes to the log and standard error.
bool DriverUsable()
{
    const char* why = nullptr;
    const char* version = GLText(GL_VERSION);
    if (GL_CheckVersion(version, GLText(GL_EXTENSIONS), &why)) return true;
    DebugConsole->Output("Graphics: the OpenGL driver (version %s) cannot be used: %s\n", version ? version : "none", why);
    std::fprintf(stderr, "Graphics: the OpenGL driver (version %s) cannot be used: %s\n", version ? version : "none", why);
    return false;
}

}  // namespace

// Both early exits return before g_Device is touched, so a refused driver leaves the device record
// as it was. The entry points must be loaded first because even reading the version string goes
// through g_GL.
int Graphics_Init(void*, int width, int height, int optionBits)
{
    if (!GL_LoadEntryPoints()) {
        DebugConsole->Output("Graphics: OpenGL entry points are missing\n");
        std::fprintf(stderr, "Graphics: OpenGL entry points are missing\n");
        return 0;
    }
    if (!DriverUsable()) return 0;
    g_Device = GraphicsDevice{};
    g_Device.present = true;
    // Stays true until the first Graphics_BeginScene, so the main loop may swap before a frame has
    // been drawn.
    g_Device.presentThisFrame = true;
    g_Device.gameWindowWidth = width;
    g_Device.gameWindowHeight = height;
    g_Device.viewport[2] = width;
    g_Device.viewport[3] = height;
    s_defaultDrawBuffer = 0;
    // Cached program, stream buffer and render-target records from an earlier start may not match
    // the GL state now, so they are dropped before drawing begins.
    Shader_ForgetGLCurrent();
    Graphics_ResetBackendStates();
    Graphics_ResetBatch();
    Graphics_ForgetStreamBuffer();
    RenderTarget_ResetState();
    g_BaseTextureStage = 0;

    g_GL.DepthRange(0.0, 1.0);
    // The scissor test stays enabled from here on, and Graphics_SetViewport keeps its rectangle
    // equal to the viewport. The scissor also limits glClear, which the viewport alone does not.
    g_GL.Enable(GL_SCISSOR_TEST);
    g_GL.Disable(GL_BLEND);
    g_GL.Disable(GL_CULL_FACE);
    g_GL.Disable(GL_STENCIL_TEST);
    g_GL.Disable(GL_DITHER);
    g_GL.DepthFunc(GL_LEQUAL);

    Graphics_InitCapabilities();
    GLint depthBits = 0, stencilBits = 0;
    // GL answers these two queries for the frame buffer bound at that moment, so they are made
    // before CreateScreenM allocates a render target.
    g_GL.GetIntegerv(GL_DEPTH_BITS, &depthBits);
    g_GL.GetIntegerv(GL_STENCIL_BITS, &stencilBits);
    g_Device.windowDepth = depthBits > 0;
    g_Device.windowStencil = stencilBits > 0;
    CreateScreenM(width, height);
    // Each option is a single bit: optionBits 24 is 8 + 16 and sets both flags, while 8 sets only
    // the interpolation one.
    g_Device.defaultInterpolation = (optionBits & 8) != 0;
    g_Device.applicationSurface = (optionBits & 16) != 0;

    CreateDefaultTexture();
    Shader_LinkAll();
    Graphics_CreateDefaultShaders();
    DebugOverlay_Init();
    return 1;
}

// Starts from the defaults and adds what the version and extension strings report. It needs loaded
// entry points and a current context.
void Graphics_InitCapabilities()
{
    SetCapabilityDefaults();
    GraphicsCaps& c = g_GraphicsCaps;
    const char* version = GLText(GL_VERSION);
    DebugConsole->Output("OpenGL: version string %s\n", version ? version : "");
    const char* vendor = GLText(GL_VENDOR);
    DebugConsole->Output("OpenGL: vendor string %s\n", vendor ? vendor : "");
    GLint maxSize = 0;
    g_GL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    c.maxTextureSize = maxSize;

    const char* glsl = GLText(GL_SHADING_LANGUAGE_VERSION);
    if (glsl) {
        // Copied because the driver owns the original. The copy is freed by Graphics_Shutdown or
        // by the next probe.
        c.glslVersion = DuplicateString(glsl);
        DebugConsole->Output("OpenGL GLSL: version string %s\n", glsl);
    } else {
        DebugConsole->Output("Error finding GLSL version, using 0\n");
        c.glslVersion = DuplicateString("0");
    }

    // A desktop version string matches neither test, so the version stays 1.0 and both branches
    // below are passed over. Buffer objects and non-power-of-two textures are then still true from
    // the defaults.
    if (version && std::strstr(version, "OpenGL ES-CM 1.1")) {
        c.esMajor = 1;
        c.esMinor = 1;
    } else if (version && std::strstr(version, "OpenGL ES 2.0")) {
        c.esMajor = 2;
        c.esMinor = 0;
    }
    if (c.esMajor >= 2 || (c.esMajor == 1 && c.esMinor >= 1)) {
        c.bufferObjects = true;
        DebugConsole->Output("OpenGL: VBOs supported\n");
    }
    if (c.esMajor >= 2) {
        c.nonPow2 = true;
        DebugConsole->Output("OpenGL: Non-power-of-two textures supported\n");
    }

    const char* ext = GLText(GL_EXTENSIONS);
    DebugConsole->Output("Extensions:\n%s\n", ext ? ext : "");
    // A core profile context returns null for this query. The probe then ends here, leaving
    // stencil8 and anisotropic false.
    if (!ext) return;
    if (std::strstr(ext, "GL_OES_depth24")) {
        c.depth24 = true;
        DebugConsole->Output("OpenGL: 24bit depth supported\n");
    }
    if (std::strstr(ext, "GL_OES_packed_depth_stencil")) {
        c.packedDepthStencil = true;
        DebugConsole->Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
    }
    if (std::strstr(ext, "GL_OES_stencil8")) {
        c.stencil8 = true;
        DebugConsole->Output("OpenGL: seperate 8bit stencil supported\n");
    }
    if (std::strstr(ext, "GL_EXT_texture_filter_anisotropic")) {
        // Clears errors left by earlier calls so that the check below reports only on the trial
        // call. The limit of 32 prevents an endless loop if the driver keeps returning an error.
        for (int i = 0; i < 32 && g_GL.GetError() != GL_NO_ERROR; i++) {
        }
        // A trial call with the parameter's initial value of 1. The extension counts as usable
        // only if this raises no error.
        g_GL.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
        if (g_GL.GetError() == GL_NO_ERROR) {
            c.anisotropic = true;
            GLint maxAniso = 1;
            g_GL.GetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
            c.maxAnisotropy = maxAniso;
            DebugConsole->Output("Anisotropic filtering supported, max aniso %d\n", maxAniso);
        }
    }
    if (std::strstr(ext, "GL_OES_texture_npot")) {
        c.nonPow2 = true;
        DebugConsole->Output("OpenGL: Non-power-of-two textures supported (through extension)\n");
    }
}

// Returns 1 or ends the process; there is no failure result for a caller to handle. The target
// gets the requested size, while the client and screen sizes follow the display in fullscreen: 640
// by 480 on a 1920 by 1080 display gives a 640 by 480 texture and a 1920 by 1080 client area.
int CreateScreenM(int width, int height)
{
    Cursor_CreateInvisible();
    bool full = Window_GetFullscreen();
    int sw = full ? Display_GetWidth() : width;
    int sh = full ? Display_GetHeight() : height;
    DebugConsole->Output(
        "This is where it would have set them fullscreen= %d, they are %d,%d    displaywidth/h %d,%d\n", int(full),
        sw, sh, Display_GetWidth(), Display_GetHeight());
    g_ClientWidth = sw;
    g_ClientHeight = sh;
    g_Device.screenWidth = sw;
    g_Device.screenHeight = sh;
    // A resize comes through here too, so the previous target is released before its pointer is
    // replaced.
    if (g_Device.screen) FreeTexture(g_Device.screen);
    g_Device.screen = AllocTexture(width, height, kAllocRenderTarget, 6);
    // A returned texture must also have a positive width; a null result and an empty texture are
    // treated as the same failure.
    if (g_Device.screen && g_Device.screen->width > 0) return 1;
    char text[160];
    std::snprintf(text, sizeof text, "Unable to create a screen that is %d x %d - please ensure settings are correct",
                  width, height);
    DebugConsole->Output("%s\n", text);
    std::fprintf(stderr, "%s\n", text);
    std::exit(-1);
}

void GraphicsResetM()
{
    DebugConsole->Output(
        "GraphicsResetM called with g_NewWindowWidth=%d g_NewWindowHeight=%d g_WindowWidth=%d g_WindowHeight=%d "
        "g_ClientWidth=%d g_ClientHeight=%d\n",
        g_NewWindowWidth, g_NewWindowHeight, g_WindowWidth, g_WindowHeight, g_ClientWidth, g_ClientHeight);
    // Zero in either dimension means no size change is waiting, and then only the recentring below
    // happens.
    if (g_NewWindowWidth != 0 && g_NewWindowHeight != 0) {
        // Kept in locals because the pending values are cleared before CreateScreenM needs the
        // size. Clearing them makes each request apply once.
        int w = g_NewWindowWidth, h = g_NewWindowHeight;
        g_Device.gameWindowWidth = g_ClientWidth = g_WindowWidth = w;
        g_Device.gameWindowHeight = g_ClientHeight = g_WindowHeight = h;
        g_NewWindowWidth = g_NewWindowHeight = 0;
        Window_ClearPendingChange();
        CreateScreenM(w, h);
    }
    Window_Recentre();
}

int Graphics_Reset()
{
    GraphicsResetM();
    return 1;
}

void Graphics_FreeScreen()
{
    if (g_Device.screen) FreeTexture(g_Device.screen);
    // Cleared so that a later CreateScreenM or shutdown does not free the same texture twice.
    g_Device.screen = nullptr;
    Cursor_FreeAll();
}

// A second call returns at once, because the last line resets present. GL objects are deleted
// before the shader records are freed and the cached current program is forgotten.
void Graphics_Shutdown()
{
    if (!g_Device.present) return;
    Graphics_ResetBatch();
    Graphics_DeleteStreamBuffer();
    Graphics_FreeScreen();
    Shader_DeleteGLObjects();
    FreeDefaultTexture();
    Texture_FlushAllGL();
    Textures_Shutdown();
    Graphics_ResetDefaultShaderIds();
    Shader_FreeAll();
    Shader_ForgetGLCurrent();
    MemoryManager::Free(g_GraphicsCaps.glslVersion);
    g_GraphicsCaps.glslVersion = nullptr;
    g_Device = GraphicsDevice{};
}

void Graphics_BeginScene()
{
    // A second begin within an open frame is ignored, so the draw-call and texture counters are
    // not reset halfway through.
    if (g_Device.frameOpen || !g_Device.present) return;
    g_Device.frameOpen = true;
    // Held false while the frame is being drawn; Graphics_EndScene sets it once the picture is
    // complete.
    g_Device.presentThisFrame = false;
    g_FrameDrawCalls = 0;
    Texture_ResetFrameCounter();
    Graphics_BeginFrameTextures();
    FrameProfiler_StartFrame();
}

void Graphics_EndScene()
{
    if (!g_Device.frameOpen) return;
    if (g_Device.present) {
        // The overlay draws after the game's own drawing and before the frame's last flush.
        DebugOverlay_EndFrame();
        Graphics_Flush();
        Graphics_ResetBatch();
        // GL's active unit and the texture code's record of it are set to 0 together; changing
        // only one would leave the record describing the wrong unit.
        g_GL.ActiveTexture(GL_TEXTURE0);
        Texture_SetActiveStageRecord(0);
        // A frame that ends with a room switch pending is drawn but not presented.
        g_Device.presentThisFrame = !Render_RoomSwitchPending();
    }
    g_Device.frameOpen = false;
}

int Graphics_RequestPresent() { return 1; }

// The record keeps the caller's top-left coordinates, and only the values passed to GL are
// flipped.
void Graphics_SetViewport(int x, int y, int width, int height)
{
    int32_t* v = g_Device.viewport;
    v[0] = x;
    v[1] = y;
    v[2] = width;
    v[3] = height;
    g_GL.Enable(GL_SCISSOR_TEST);
    // GL measures y from the bottom edge. In a window 480 high, y 10 with height 100 becomes 480 -
    // 110 = 370. When g_YFlip is not 1, y passes through unchanged.
    if (g_YFlip == 1) y = Window_GetHeight() - (y + height);
    g_GL.Viewport(x, y, width, height);
    g_GL.Scissor(x, y, width, height);
}

// Binding -1 would give a compatibility context a new empty frame buffer and lose all drawing:
// it is reported and skipped.
void Graphics_BindFramebuffer(int name)
{
    if (name == -1) {
        DebugConsole->Output("File: %s\n, Line: %d\n\n", g_Device.bindFile ? g_Device.bindFile : "",
                             g_Device.bindLine);
        return;
    }
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, GLuint(name));
    // Updated only after a real bind, so a skipped -1 leaves the record naming the buffer that is
    // still bound.
    g_Device.boundFramebuffer = uint32_t(name);
}

// For a render target, lists attachment 0 and then each occupied extra slot, leaving empty ones
// out: slots 0 and 2 give a list of two, attachments 0 and 2.
void Graphics_SelectDrawBuffers()
{
    const RenderTargetEntry& e = RenderTarget_Current();
    if (e.framebuffer != 0) {
        GLenum buffers[4];
        GLsizei n = 0;
        buffers[n++] = GL_COLOR_ATTACHMENT0;
        for (int slot = 1; slot < 4; slot++)
            if (e.colour[slot] != 0) buffers[n++] = GL_COLOR_ATTACHMENT0 + GLenum(slot);
        g_GL.DrawBuffers(n, buffers);
        return;
    }
    // GL answers for the bound frame buffer, so the window must be bound when this first runs.
    // Asking avoids assuming a back buffer, which a single-buffered window does not have.
    if (s_defaultDrawBuffer == 0) g_GL.GetIntegerv(GL_DRAW_BUFFER, &s_defaultDrawBuffer);
    g_GL.DrawBuffer(GLenum(s_defaultDrawBuffer));
}

bool Graphics_ShadersSupported() { return true; }
void Graphics_DisplayReset(bool vsync) { Platform_SetVSync(vsync ? 1 : 0); }

namespace {
// Returns the pointer in root window coordinates; the window-relative pair is read and discarded.
// It fails without a display or window, or when the pointer is on another screen, and the two
// callers then answer 0.
bool QueryPointer(int& x, int& y)
{
    Display* d = X11_GetDisplay();
    Window w = X11_GetGameWindow();
    if (!d || !w) return false;
    Window root, child;
    int wx, wy;
    unsigned mask;
    return XQueryPointer(d, w, &root, &child, &x, &y, &wx, &wy, &mask);
}
}  // namespace

int Graphics_DisplayMouseGetX()
{
    int x = 0, y = 0;
    return QueryPointer(x, y) ? x : 0;
}

int Graphics_DisplayMouseGetY()
{
    int x = 0, y = 0;
    return QueryPointer(x, y) ? y : 0;
}

// The pointer moves only while the game window has focus, so it is not pulled away from another
// application.
void Graphics_DisplayMouseSet(int x, int y)
{
    Display* d = X11_GetDisplay();
    if (!d || !X11_GetGameWindow() || !Window_HasFocus()) return;
    // With the root window as destination, x and y are root coordinates, matching what the two
    // getters return. Xlib queues requests, so the flush below sends the move at once.
    XWarpPointer(d, None, RootWindow(d, DefaultScreen(d)), 0, 0, 0, 0, x, y);
    XFlush(d);
}

void PrepareForDialogM() {}
int Graphics_GetFogKind() { return 1; }
// The display answers from here on are constants, and the setters report success without changing
// the display mode.
int Graphics_GetDisplayFrequency() { return 60; }
int Graphics_GetDisplayColourDepth() { return 32; }
int Graphics_DisplayTestAll() { return 1; }
int SetDisplayModeM(int, int, int, int) { return 1; }
int Graphics_DisplaySetSize(int, int) { return 1; }
int Graphics_DisplaySetFrequency(int) { return 1; }
int Graphics_DisplaySetColourDepth(int) { return 1; }
bool Graphics_ClearByDrawing() { return g_CommandLine.intel; }
