// The game window: display connection, screen measures, the window with its GLX context,
// icon and close protocol, the hidden dialog window, and the teardown at the end of a run.
#include "platform/window/x11_window.h"

#include "platform/dialogs/dialogs.h"
#include "platform/window/gl_driver_pin.h"
#include "platform/window/window_icon.h"
#include "platform/window/window_ops.h"
#include "core/memory/foreign_memory.h"
#include "core/system/console.h"
#include "platform/window/x11_state.h"

#include <X11/Xatom.h>
#include <X11/extensions/xf86vmode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Brings the game window up and takes it down again, with g_X11 as the one record that the
// platform code shares. OpenDisplayAndCreateWindow connects, settles the flags word, the DPI and
// the clamped sizes, then hands over to CreateGameWindow, which needs that open display. There the
// visual and context come first, then the window built on that visual, then the dialog window that
// refers to it, and last the full-screen request. DestroyGameWindow releases these and zeroes the
// record, so a new run can start from the beginning.
X11State g_X11;

int g_RequestedWidth, g_RequestedHeight;
int g_DeviceWidth, g_DeviceHeight;
int g_ClientWidth, g_ClientHeight;
int g_RealDeviceWidth, g_RealDeviceHeight;
int g_WindowWidth, g_WindowHeight;

namespace {

constexpr int kDialogWidth = 480, kDialogHeight = 240;
// One inch is 25.4 mm, and 1 / 25.4 is about 0.03937.
constexpr float kInchesPerMm = 0.03937008f;
constexpr float kFallbackDpi = 96.0f;

XF86VidModeModeInfo s_desktopMode;
bool s_haveDesktopMode;

// For example 1920 pixels over 508 mm: 508 mm are 20 inches, which gives 96 dots per inch.
float Dpi(int pixels, int millimetres)
{
    // Some servers (virtual ones among them) report no physical size at all.
    return millimetres > 0 ? pixels / (millimetres * kInchesPerMm) : kFallbackDpi;
}

void ReadDesktopMode()
{
    Display* dpy = g_X11.display;
    int eventBase, errorBase, major, minor;
    if (!XF86VidModeQueryExtension(dpy, &eventBase, &errorBase) || !XF86VidModeQueryVersion(dpy, &major, &minor))
        return;
    DebugConsole->Output("XF86VidModeExtension-Version %d.%d\n", major, minor);
    int count = 0;
    XF86VidModeModeInfo** modes = nullptr;
    if (XF86VidModeGetAllModeLines(dpy, g_X11.screen, &count, &modes) && count > 0) {
        // The first entry is the current mode. It is copied by value because the list is freed
        // below, and the private part is dropped so that the copy keeps no pointer belonging to
        // the list.
        s_desktopMode = *modes[0];
        s_desktopMode.privsize = 0;
        s_desktopMode.c_private = nullptr;
        s_haveDesktopMode = true;
    }
    if (modes) XFree(modes);
}

void SetStandardProperties(Window w, const char* title)
{
    XSetStandardProperties(g_X11.display, w, title, title, None, nullptr, 0, nullptr);
}

void SetIcon(Window w, const std::vector<unsigned long>& words)
{
    // Format-32 property data is handed to Xlib as an array of C long, whatever its width.
    Atom icon = XInternAtom(g_X11.display, "_NET_WM_ICON", False);
    // The length counts 32-bit items, not bytes: a 32 x 32 icon has 2 + 1024 = 1026, the first two
    // being its width and height.
    XChangeProperty(g_X11.display, w, icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(words.data()), int(words.size()));
}

void CreateDialogWindow(const char* title, int width, int height)
{
    Display* dpy = g_X11.display;
    XVisualInfo* vi = g_X11.visual;
    // Uses the visual, colormap and event mask prepared for the game window, so it can only run
    // after them. The offsets centre the dialog on the game's size, not on the screen: for 1280 x
    // 720 it is created at 400,240. It is not mapped here.
    g_X11.dialogWindow = XCreateWindow(dpy, RootWindow(dpy, vi->screen), (width - kDialogWidth) / 2,
                                       (height - kDialogHeight) / 2, kDialogWidth, kDialogHeight, 0, vi->depth,
                                       InputOutput, vi->visual, CWBorderPixel | CWColormap | CWEventMask,
                                       &g_X11.attributes);
    SetStandardProperties(g_X11.dialogWindow, title);
    XSetWMProtocols(dpy, g_X11.dialogWindow, &g_X11.deleteAtom, 1);
    // Marks the dialog as belonging to the game window, which must therefore exist already.
    XSetTransientForHint(dpy, g_X11.dialogWindow, g_X11.gameWindow);
    Dialog_Create(dpy, g_X11.dialogWindow, kDialogWidth, kDialogHeight);
}

}  // namespace

void OpenDisplayAndCreateWindow(int requestedWidth, int requestedHeight, const GameWindowConfig& config)
{
    g_X11.display = XOpenDisplay(nullptr);
    if (!g_X11.display) {
        std::fputs("Cannot open X Display\n", stderr);
        std::exit(1);
    }
    std::printf("display=%p\n", static_cast<void*>(g_X11.display));
    std::fflush(stdout);
    Display* dpy = g_X11.display;
    g_X11.screen = DefaultScreen(dpy);
    // The caller's word is used in place, not copied, so it must outlive the window; ownFlags
    // stands in when there is none.
    g_X11.infoFlags = config.infoFlags ? config.infoFlags : &g_X11.ownFlags;
    // This writes into the caller's word, so other readers of the header flags see full screen as
    // well.
    if (config.chainedGame) *g_X11.infoFlags |= kInfoFullscreen;

    int screenW = DisplayWidth(dpy, 0), screenH = DisplayHeight(dpy, 0);
    DebugConsole->Output("Display Size(Pixels): %d,%d\n", screenW, screenH);
    g_X11.dpiX = Dpi(screenW, DisplayWidthMM(dpy, 0));
    g_X11.dpiY = Dpi(screenH, DisplayHeightMM(dpy, 0));

    // Width and height are clamped separately: 2560 x 1440 asked for on a 1920 x 1080 screen gives
    // 1920 x 1080, while 2560 x 720 gives 1920 x 720.
    int w = std::min(requestedWidth, screenW), h = std::min(requestedHeight, screenH);
    g_RequestedWidth = requestedWidth;
    g_RequestedHeight = requestedHeight;
    g_RealDeviceWidth = g_ClientWidth = g_WindowWidth = g_DeviceWidth = w;
    g_RealDeviceHeight = g_ClientHeight = g_WindowHeight = g_DeviceHeight = h;
    DebugConsole->Output("CreateDesktopWindow %d,%d\n", w, h);
    CreateGameWindow(config.title, w, h);
}

void CreateGameWindow(const char* title, int width, int height)
{
    Display* dpy = g_X11.display;
    if (!title) title = "";
    if (!g_X11.infoFlags) g_X11.infoFlags = &g_X11.ownFlags;
    // X refuses a window with a zero width or height.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    DebugConsole->Output("Win #1\n");
    Window_SetCaption(title);
    ReadDesktopMode();
    // Fills g_X11.visual and g_X11.context; the colormap and both windows below depend on that
    // visual.
    Glx_ChooseVisualAndCreateContext();
    XVisualInfo* vi = g_X11.visual;

    Window root = RootWindow(dpy, vi->screen);
    // The chosen visual may differ from the root window's. X then needs a matching colormap and an
    // explicit border pixel, since inheriting them from the parent would fail with BadMatch.
    g_X11.attributes.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
    g_X11.attributes.border_pixel = 0;
    g_X11.attributes.background_pixel = WhitePixel(dpy, g_X11.screen);
    g_X11.attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                  PointerMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
    std::vector<unsigned long> icon = WindowIcon_LoadBundleIcon();

    g_X11.gameWindow = XCreateWindow(dpy, root, 0, 0, unsigned(width), unsigned(height), 0, vi->depth, InputOutput,
                                     vi->visual, CWBorderPixel | CWColormap | CWEventMask, &g_X11.attributes);
    g_X11.deleteAtom = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    // With this protocol set, closing the window arrives as a client message instead of the window
    // manager cutting the connection.
    XSetWMProtocols(dpy, g_X11.gameWindow, &g_X11.deleteAtom, 1);
    DebugConsole->Output("Creating window of width %d, height %d\n", width, height);
    SetStandardProperties(g_X11.gameWindow, title);
    if (!icon.empty()) SetIcon(g_X11.gameWindow, icon);
    // Mapped after the title, icon and close protocol are set, so the window manager finds them
    // when the window first appears.
    XMapRaised(dpy, g_X11.gameWindow);

    // Must come before Window_Centre, which works from the display size.
    Display_ReadSize();
    Window_Centre();

    CallForeign(glXMakeCurrent, dpy, g_X11.gameWindow, g_X11.context);
    CallForeign(GlDriver_KeepLoaded);
    Window geometryRoot;
    unsigned border;
    // Reads back what the server really gave the window, which a window manager may have changed.
    XGetGeometry(dpy, g_X11.gameWindow, &geometryRoot, &g_X11.x, &g_X11.y, &g_X11.width, &g_X11.height, &border,
                 &g_X11.depth);
    std::printf("Depth %u\n", g_X11.depth);
    std::printf(CallForeign(glXIsDirect, dpy, g_X11.context) ? "Congrats, you have Direct Rendering!\n"
                                                : "Sorry, no Direct Rendering possible!\n");
    std::fflush(stdout);

    uint32_t flags = *g_X11.infoFlags;
    // Only the device size becomes the display size here; the client and window sizes keep their
    // clamped values. The fixed-size hints are left out because they would work against the
    // enlargement requested below.
    if (flags & kInfoFullscreen) {
        DebugConsole->Output("Setting dimensions to %d by %d\n", Display_GetWidth(), Display_GetHeight());
        g_DeviceWidth = Display_GetWidth();
        g_DeviceHeight = Display_GetHeight();
    } else if (!(flags & kInfoResizable)) {
        X11_SetFixedSizeHints(dpy, g_X11.gameWindow, width, height);
    }
    SetVSync(VSync_IntervalFor(flags));
    if (g_X11.doubleBuffered) DebugConsole->Output("DOUBLE BUFFERED\n");

    CreateDialogWindow(title, width, height);

    // Sent after mapping, since the client message is meant for a window that the window manager
    // already handles.
    if (flags & kInfoFullscreen) {
        Window_SetFullscreen(true);
        DebugConsole->Output("DeviceWidth/h %d by %d\n", g_DeviceWidth, g_DeviceHeight);
        DebugConsole->Output("ClientWidth/h %d by %d\n", g_ClientWidth, g_ClientHeight);
        DebugConsole->Output("RealDeviceWidth/h %d by %d\n", g_RealDeviceWidth, g_RealDeviceHeight);
        DebugConsole->Output("WindowWidth/h %d by %d\n", g_WindowWidth, g_WindowHeight);
    }
    XFlush(dpy);
}

void DestroyGameWindow()
{
    Display* dpy = g_X11.display;
    if (dpy) {
        if (g_X11.context) {
            // A context that is still current is not really destroyed until it is released, so it
            // is released first.
            if (!CallForeign(glXMakeCurrent, dpy, None, nullptr))
                DebugConsole->Output("Could not release drawing context.\n");
            CallForeign(glXDestroyContext, dpy, g_X11.context);
        }
        // Cursors and dialog go while the connection and their windows still exist.
        Cursor_FreeAll();
        Dialog_Destroy();
        // Waits for the server and throws away events still queued for the windows about to go.
        XSync(dpy, True);
        if (g_X11.dialogWindow) XDestroyWindow(dpy, g_X11.dialogWindow);
        if (g_X11.gameWindow) XDestroyWindow(dpy, g_X11.gameWindow);
        // Freed after both windows that use it.
        if (g_X11.attributes.colormap) XFreeColormap(dpy, g_X11.attributes.colormap);
        if (g_X11.visual) XFree(g_X11.visual);
        XCloseDisplay(dpy);
    }
    // Runs even without a display, so a second call finds null handles and merely resets again. It
    // also drops the pointer to the caller's flags word.
    g_X11 = X11State{};
    s_haveDesktopMode = false;
    WindowOps_Reset();
}

Display* X11_GetDisplay() { return g_X11.display; }
Window X11_GetGameWindow() { return g_X11.gameWindow; }
Window X11_GetDialogWindow() { return g_X11.dialogWindow; }
Atom X11_GetDeleteAtom() { return g_X11.deleteAtom; }
bool X11_IsDoubleBuffered() { return g_X11.doubleBuffered; }
uint32_t X11_GetInfoFlags() { return g_X11.infoFlags ? *g_X11.infoFlags : 0; }
// Until the display is opened the fallback answers.
float X11_GetDpiX() { return g_X11.dpiX > 0 ? g_X11.dpiX : kFallbackDpi; }
float X11_GetDpiY() { return g_X11.dpiY > 0 ? g_X11.dpiY : kFallbackDpi; }

void X11_SwapBuffers()
{
    // A single-buffered visual has no back buffer to swap.
    if (X11_HasWindow() && g_X11.doubleBuffered) CallForeign(glXSwapBuffers, g_X11.display, g_X11.gameWindow);
}
