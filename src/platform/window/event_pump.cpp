// The X event pump of the main loop.
#include "platform/window/event_pump.h"

#include "core/system/console.h"
#include "platform/dialogs/dialogs.h"
#include "platform/window/run_flag.h"
#include "platform/window/window_ops.h"
#include "platform/window/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// Takes events off the X queue one at a time, offers each to the dialog first and sorts the rest
// by type. Key and button events go to installed handlers, while pointer, focus, size and close
// events change shared state that other code reads. An exposure runs the installed frame from
// inside the drain. Everything happens on the calling thread, in queue order.
EventPumpState g_EventPump;
bool g_RunRunning = false;

namespace {

EventPumpInput g_input;
void (*s_exposeFrame)() = nullptr;

constexpr uint32_t kInfoF11Fullscreen = 0x80;

struct Translated {
    KeySym keysym;
    int character;  // the first byte of the key's text, 0..255; 0 when it gives none
};

Translated Translate(XKeyEvent& key)
{
    char text[16];
    KeySym keysym = NoSymbol;
    int n = XLookupString(&key, text, sizeof text, &keysym, nullptr);
    // The cast keeps bytes above 127 positive: 0xE9 gives 233, where a signed char would give -23.
    return {keysym, n > 0 ? static_cast<unsigned char>(text[0]) : 0};
}

// The X server's auto-repeat sends a release and a press with the same time stamp and key
// code: take the press out of the queue so the game sees the key held throughout.
bool IsAutoRepeat(Display* display, const XKeyEvent& release)
{
    // XPeekEvent blocks on an empty queue, so the count is checked first. QueuedAlready counts
    // only events Xlib has already read and does no reading of its own.
    if (XEventsQueued(display, QueuedAlready) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type != KeyPress || next.xkey.time != release.time || next.xkey.keycode != release.keycode) return false;
    XNextEvent(display, &next);
    return true;
}

void OnKeyPress(const EventPumpTarget& t, XKeyEvent& key)
{
    Translated k = Translate(key);
    // Key-down comes before the character call, and both run even for a key without text, such as
    // Shift, with character 0. F11 reaches the handlers too before it toggles full screen.
    if (g_input.keyDown) g_input.keyDown(k.keysym, k.character);
    if (g_input.character) g_input.character(k.keysym, k.character);
    if (k.keysym == XK_F11 && (t.infoFlags & kInfoF11Fullscreen)) Window_SetFullscreen(!Window_GetFullscreen());
}

void OnKeyRelease(const EventPumpTarget& t, XKeyEvent& key)
{
    if (IsAutoRepeat(t.display, key)) return;
    Translated k = Translate(key);
    if (g_input.keyUp) g_input.keyUp(k.keysym, k.character);
}

void OnButton(const XButtonEvent& b, bool down)
{
    // The position is stored before the button is judged, so a button with code 0 still moves the
    // pointer.
    g_EventPump.pointerX = b.x;
    g_EventPump.pointerY = b.y;
    int code = EventPump_ButtonCode(b.button);
    if (code == 0) return;
    auto handler = down ? g_input.buttonDown : g_input.buttonUp;
    if (handler) handler(code, b.x, b.y);
}

void OnFocusOut(const EventPumpTarget& t)
{
    Window_SetHasFocus(false);
    Window focused = 0;
    int revert = 0;
    // The server is asked who holds the focus now, since the event may be old by the time it is
    // handled: if the focus is already back on the game window, no pause is raised. The flag is
    // only ever set here, not cleared.
    XGetInputFocus(t.display, &focused, &revert);
    // Any window but the game's own takes the game out of play, the runner's dialog window too.
    if (focused != t.gameWindow) g_EventPump.pauseEvent = true;
}

void ReadPointer(const EventPumpTarget& t)
{
    if (t.display == nullptr || t.gameWindow == 0) return;
    Window root, child;
    int rootX, rootY, x, y;
    unsigned int mask;
    // The call answers False when the pointer is on another screen; the last known position then
    // stays.
    if (XQueryPointer(t.display, t.gameWindow, &root, &child, &rootX, &rootY, &x, &y, &mask)) {
        g_EventPump.pointerX = x;
        g_EventPump.pointerY = y;
    }
}

EventPumpTarget GameWindowTarget()
{
    EventPumpTarget t;
    t.display = X11_GetDisplay();
    t.gameWindow = X11_GetGameWindow();
    t.deleteAtom = X11_GetDeleteAtom();
    t.infoFlags = X11_GetInfoFlags();
    return t;
}

void OnExpose(const EventPumpTarget& t, const XExposeEvent& e)
{
    // The count tells how many exposures of the same series still follow. A series of 2, 1, 0
    // therefore runs one frame, at the last.
    if (e.count != 0) return;
    ReadPointer(t);
    if (s_exposeFrame) s_exposeFrame();
}

void OnConfigure(const EventPumpTarget& t, const XConfigureEvent& e)
{
    // Moving the window also sends this event; with the size unchanged there is nothing to do.
    if (e.width == g_WindowWidth && e.height == g_WindowHeight) return;
    if (e.window != t.gameWindow) return;
    g_WindowWidth = g_DeviceWidth = g_ClientWidth = g_RealDeviceWidth = e.width;
    g_WindowHeight = g_DeviceHeight = g_ClientHeight = g_RealDeviceHeight = e.height;
    DebugConsole->Output("Window Size w=%d h=%d\n", e.width, e.height);
    Window_ClearPendingChange();
}

void Handle(const EventPumpTarget& t, XEvent& e)
{
    // This must come before the switch, or keys and clicks meant for the dialog would reach the
    // game as well.
    if (Dialog_OwnsEvent(e)) {
        Dialog_HandleEvent(e);
        return;
    }
    switch (e.type) {
        case KeyPress: OnKeyPress(t, e.xkey); break;
        case KeyRelease: OnKeyRelease(t, e.xkey); break;
        case ButtonPress: OnButton(e.xbutton, true); break;
        case ButtonRelease: OnButton(e.xbutton, false); break;
        case MotionNotify:
            g_EventPump.pointerX = e.xmotion.x;
            g_EventPump.pointerY = e.xmotion.y;
            break;
        case FocusIn: Window_SetHasFocus(true); break;
        case FocusOut: OnFocusOut(t); break;
        case Expose: OnExpose(t, e.xexpose); break;
        case ConfigureNotify: OnConfigure(t, e.xconfigure); break;
        case ClientMessage:
            // The test against 0 keeps a message whose first word is 0 from matching a target that
            // has no delete atom.
            if (static_cast<Atom>(e.xclient.data.l[0]) == t.deleteAtom && t.deleteAtom != 0) {
                DebugConsole->Output("Window closed\n");
                // Clearing the flag does not stop the drain; events still queued behind the close
                // message are handled as usual.
                g_RunRunning = false;
            }
            break;
        default: break;
    }
}

}  // namespace

// The whole set is replaced by a copy, so a handler left null in the new set switches that kind of
// event off.
void EventPump_SetInput(const EventPumpInput& input) { g_input = input; }
void EventPump_SetExposeFrame(void (*frame)()) { s_exposeFrame = frame; }

int EventPump_ButtonCode(unsigned int xbutton)
{
    // X numbers the middle button 2 and the right one 3; the two change places here.
    switch (xbutton) {
        case 1: return 1;
        case 2: return 3;
        case 3: return 2;
        case 4: return 4;
        case 5: return 5;
        default: return 0;
    }
}

void EventPump_DrainFor(const EventPumpTarget& target)
{
    if (target.display == nullptr) return;
    // XPending is asked again before each event because XNextEvent would block on an empty queue.
    // Events that arrive during handling are therefore drained in the same call.
    while (XPending(target.display) > 0) {
        XEvent e;
        XNextEvent(target.display, &e);
        Handle(target, e);
    }
}

// The target is gathered afresh on each call, so a window or display that has changed since the
// last drain is picked up.
void EventPump_Drain() { EventPump_DrainFor(GameWindowTarget()); }

void EventPump_ReadPointer() { ReadPointer(GameWindowTarget()); }
