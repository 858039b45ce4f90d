// The game window: one X display connection, the game window with its OpenGL (GLX) context,
// the hidden dialog window, and the window sizes the rest of the runner reads.
// Opened once per run by the start-up sequence and torn down at the end of the run.
#pragma once

#include <cstdint>

typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;
typedef unsigned long Atom;

// What the window needs of the game when it is created.
struct GameWindowConfig {
    // options.ini's DisplayName when one was read, else the header's display name.
    const char* title = "";
    // The header's info flags word (bit 0 full screen, bit 1 vsync, bit 6 resizable, bit 7 F11
    // toggles full screen). The window keeps the pointer: bit 0 is set here for a chained game,
    // and the window operations read bit 6 later. Null means all flags clear.
    uint32_t* infoFlags = nullptr;
    // The run was started by game switching with a return game: it always starts full screen.
    bool chainedGame = false;
};

// Header info flag bits the window reads.
constexpr uint32_t kInfoFullscreen = 0x1;
constexpr uint32_t kInfoVSync = 0x2;
constexpr uint32_t kInfoResizable = 0x40;
constexpr uint32_t kInfoF11Toggle = 0x80;

// Opens the display, clamps the requested size to the screen and creates the game window.
// Ends the process with status 1 when there is no X display, no GLX visual or no context.
void OpenDisplayAndCreateWindow(int requestedWidth, int requestedHeight, const GameWindowConfig& config);

// Creates the window, context, icon, close protocol and the dialog window on the open display.
void CreateGameWindow(const char* title, int width, int height);

// Releases the context, destroys both windows and the dialog, closes the display and zeroes the
// window state so that the next run opens everything afresh. Safe to call when nothing is open.
void DestroyGameWindow();

// The swap interval the window asks for: the vsync bit is a switch, so one vertical blank per
// frame when it is set and none when it is clear (never the bit's own value, which would show
// only every second blank).
inline int VSync_IntervalFor(uint32_t infoFlags) { return (infoFlags & kInfoVSync) ? 1 : 0; }

// Switches vertical sync (low 8 bits of the interval) through the swap-control extension.
void SetVSync(int interval);

// Accessors for the event pump and the renderer (0 / null while no window exists).
Display* X11_GetDisplay();
Window X11_GetGameWindow();
Window X11_GetDialogWindow();
Atom X11_GetDeleteAtom();          // WM_DELETE_WINDOW
bool X11_IsDoubleBuffered();
uint32_t X11_GetInfoFlags();       // the header's info flags as the window sees them
void X11_SwapBuffers();            // presents the frame when the visual is double-buffered
float X11_GetDpiX();
float X11_GetDpiY();

// Window sizes. The event pump stores a resized window's size into the window, device, client
// and real device sizes; the renderer reads the device size.
extern int g_RequestedWidth, g_RequestedHeight;    // the header's window size, unclamped
extern int g_DeviceWidth, g_DeviceHeight;
extern int g_ClientWidth, g_ClientHeight;
extern int g_RealDeviceWidth, g_RealDeviceHeight;
extern int g_WindowWidth, g_WindowHeight;
