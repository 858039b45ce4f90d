// Window state shared by the window, GLX, window-operation and cursor code (one record,
// zeroed by the teardown). Internal to the platform layer: others use x11_window.h.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <cstdint>

struct X11State {
    Display* display;
    int screen;
    Window gameWindow;
    Window dialogWindow;
    Atom deleteAtom;
    GLXContext context;
    bool doubleBuffered;
    XSetWindowAttributes attributes;
    XVisualInfo* visual;
    int x, y;
    unsigned width, height, depth;
    float dpiX, dpiY;
    uint32_t* infoFlags;      // the header's flags word, or &ownFlags
    uint32_t ownFlags;
};

extern X11State g_X11;

// True when both the display and the game window exist.
inline bool X11_HasWindow() { return g_X11.display && g_X11.gameWindow; }

// The driver functions the vsync switch finds its swap control through: the extension list and
// the lookup of an extension function by name. The driver's own; a test puts its own in to see
// what the runner hands the driver.
struct GlxSwapControlFunctions {
    const char* (*queryExtensions)(Display* display, int screen);
    __GLXextFuncPtr (*getProcAddress)(const GLubyte* name);
};
extern GlxSwapControlFunctions g_GlxSwapControl;

// Chooses the visual (double-buffered when possible) and creates a compatibility-profile
// context for it; ends the process with status 1 when either fails.
void Glx_ChooseVisualAndCreateContext();

// Tells the window manager that the window's minimum and maximum size are both this size.
void X11_SetFixedSizeHints(Display* display, Window window, int width, int height);

// Resets the window operations' own state (full screen, cursors, display size).
void WindowOps_Reset();
