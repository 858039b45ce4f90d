// Operations on the game window: full screen, size, position, centring, caption, pointer.
#include "platform/window/window_ops.h"

#include "core/system/console.h"
#include "platform/window/x11_state.h"
#include "platform/window/x11_window.h"

#include <string>

// Turns requests about the game window into Xlib calls on the shared g_X11 record and remembers
// what was asked for. Full screen is a request to the window manager, so the flag here holds the
// state asked for, not one read back from the server. A new size is sent to X and also left in
// g_NewWindowWidth and g_NewWindowHeight with a pending flag, which stays until it is cleared or
// reset. A window that is not resizable is held by equal minimum and maximum hints, so these must
// change before its size can.
int g_NewWindowWidth, g_NewWindowHeight;

namespace {

bool s_fullscreen;
bool s_fullscreenChanged;
bool s_sizeChanged;
bool s_hasFocus;
std::string s_caption;

// Reads the flags word through the pointer on every call, so a later change of the bit counts.
// Without a pointer, as after the teardown, the window counts as fixed in size.
bool Resizable() { return g_X11.infoFlags && (*g_X11.infoFlags & kInfoResizable); }

void SetFixedSizeHints(int width, int height) { X11_SetFixedSizeHints(g_X11.display, g_X11.gameWindow, width, height); }

// The window's origin on the root window.
void RootPosition(int& x, int& y)
{
    // 0,0 is the answer without a window. Otherwise the window's own corner is translated, which
    // also works when a window manager has put the window inside a frame.
    x = y = 0;
    if (!X11_HasWindow()) return;
    Window child;
    XTranslateCoordinates(g_X11.display, g_X11.gameWindow, DefaultRootWindow(g_X11.display), 0, 0, &x, &y, &child);
}

void SendFullscreenRequest(bool on)
{
    Display* dpy = g_X11.display;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = g_X11.gameWindow;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    ev.xclient.format = 32;
    // In this message 1 adds the state and 0 removes it; l[1] names the state, and 0 in l[2] says
    // there is no second one.
    ev.xclient.data.l[0] = on ? 1 : 0;
    ev.xclient.data.l[1] = long(XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False));
    ev.xclient.data.l[2] = 0;
    // The window manager listens on the root window with these masks, so the message goes there
    // and names the game window inside.
    XSendEvent(dpy, RootWindow(dpy, DefaultScreen(dpy)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy, False);
}

}  // namespace

void X11_SetFixedSizeHints(Display* display, Window window, int width, int height)
{
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

void WindowOps_Reset()
{
    // The caption is not cleared here; CreateGameWindow replaces it.
    s_fullscreen = false;
    s_fullscreenChanged = false;
    s_sizeChanged = false;
    s_hasFocus = false;
    g_NewWindowWidth = g_NewWindowHeight = 0;
}

void Window_SetFullscreen(bool on)
{
    if (!X11_HasWindow() || on == s_fullscreen) return;
    DebugConsole->Output("Set Fullscreen %d\n", on ? 1 : 0);
    s_fullscreenChanged = true;
    s_fullscreen = on;
    Display* dpy = g_X11.display;
    // These hints replace the old ones whole, so the fixed minimum goes too. They must be in place
    // before the request, or the old maximum could keep the window small.
    if (!Resizable() && on) {
        // Let the window manager enlarge the otherwise fixed window to the whole screen.
        XWindowAttributes root{};
        XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root);
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMaxSize;
        hints->max_width = root.width;
        hints->max_height = root.height;
        XSetWMNormalHints(dpy, g_X11.gameWindow, hints);
        XFree(hints);
    }
    SendFullscreenRequest(on);
    // The size is pinned again only after the request to leave full screen has been sent.
    if (!Resizable() && !on) SetFixedSizeHints(g_WindowWidth, g_WindowHeight);
}

bool Window_GetFullscreen() { return s_fullscreen; }
bool Window_FullscreenChanged() { return s_fullscreenChanged; }
void Window_ClearFullscreenChanged() { s_fullscreenChanged = false; }

void Window_SetCaption(const char* caption)
{
    // Stored ahead of the window check because CreateGameWindow calls this before its window
    // exists. Null becomes an empty caption.
    s_caption = caption ? caption : "";
    if (!X11_HasWindow()) return;
    XTextProperty prop;
    char* list[1] = {const_cast<char*>(s_caption.c_str())};
    if (XStringListToTextProperty(list, 1, &prop)) {
        XSetWMName(g_X11.display, g_X11.gameWindow, &prop);
        XFree(prop.value);
    }
}

// The pointer holds only until the next Window_SetCaption.
const char* Window_GetCaption() { return s_caption.c_str(); }

void Window_Centre()
{
    if (!X11_HasWindow()) return;
    XWindowAttributes attr{};
    XGetWindowAttributes(g_X11.display, g_X11.gameWindow, &attr);
    // A 1280 x 720 window on a 1920 x 1080 display goes to 320,180.
    int x = (Display_GetWidth() - attr.width) / 2;
    int y = (Display_GetHeight() - attr.height) / 2;
    DebugConsole->Output("WindowCentre: %d,%d\n", x, y);
    XMoveWindow(g_X11.display, g_X11.gameWindow, x, y);
}

void Window_Recentre()
{
    if (!X11_HasWindow()) return;
    Window_SetFullscreen(s_fullscreen);
    if (s_fullscreen) return;
    XWindowAttributes attr{};
    XGetWindowAttributes(g_X11.display, g_X11.gameWindow, &attr);
    Window_SetPosition((Display_GetWidth() - attr.width) / 2, (Display_GetHeight() - attr.height) / 2);
    Window_SetSize(attr.width, attr.height);
}

void Window_SetPosition(int x, int y)
{
    if (!X11_HasWindow() || s_fullscreen) return;
    XMoveWindow(g_X11.display, g_X11.gameWindow, x, y);
}

void Window_SetSize(int width, int height)
{
    if (s_fullscreen) return;
    // Recorded ahead of the window check, so a request is noted even without a window. A size
    // equal to the current one leaves no pending change.
    if (width != g_WindowWidth || height != g_WindowHeight) {
        g_NewWindowWidth = width;
        g_NewWindowHeight = height;
        s_sizeChanged = true;
    }
    if (!X11_HasWindow() || width <= 0 || height <= 0) return;
    // The pinned limits move first; otherwise the window manager could hold the window to its old
    // size.
    if (!Resizable()) SetFixedSizeHints(width, height);
    XResizeWindow(g_X11.display, g_X11.gameWindow, unsigned(width), unsigned(height));
}

bool Window_SizeChangePending() { return s_sizeChanged; }
void Window_ClearPendingChange() { s_sizeChanged = false; }

int Window_GetX()
{
    int x, y;
    RootPosition(x, y);
    return x;
}

int Window_GetY()
{
    int x, y;
    RootPosition(x, y);
    return y;
}

void Window_SetHasFocus(bool focused) { s_hasFocus = focused; }
bool Window_HasFocus() { return s_hasFocus; }

void Window_SetMousePosition(int x, int y)
{
    if (!X11_HasWindow() || !s_hasFocus) return;
    // With None as the source window the pointer moves from wherever it is; x and y count from the
    // game window's corner.
    XWarpPointer(g_X11.display, None, g_X11.gameWindow, 0, 0, 0, 0, x, y);
    XFlush(g_X11.display);
}

double Window_GetWidthAsReal() { return X11_HasWindow() ? g_ClientWidth : 0; }
double Window_GetHeightAsReal() { return X11_HasWindow() ? g_ClientHeight : 0; }
int Window_GetWidth() { return int(Window_GetWidthAsReal()); }
int Window_GetHeight() { return int(Window_GetHeightAsReal()); }
int Window_GetVisibleRectCount() { return 0; }

void Window_SetMinWidth(int) {}
void Window_SetMaxWidth(int) {}
void Window_SetMinHeight(int) {}
void Window_SetMaxHeight(int) {}

void Platform_SetVSync(int interval) { SetVSync(interval); }
