// Operations on the game window for the graphics front end and the window built-ins: full
// screen, size, position, centring, caption, pointer warp, cursors and the display size.
// Every operation does nothing (or answers 0) while the display or the window is missing.
#pragma once

// Full screen through the window manager's _NET_WM_STATE protocol.
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
bool Window_FullscreenChanged();          // set by every change of the full-screen state
void Window_ClearFullscreenChanged();

// The caption: kept here and applied to the window's name when the window exists.
void Window_SetCaption(const char* caption);
const char* Window_GetCaption();

void Window_Centre();
void Window_Recentre();                    // after a graphics reset
void Window_SetPosition(int x, int y);
void Window_SetSize(int width, int height);
int Window_GetX();
int Window_GetY();

// A size asked for by Window_SetSize, applied by the graphics reset.
extern int g_NewWindowWidth, g_NewWindowHeight;
bool Window_SizeChangePending();
void Window_ClearPendingChange();          // the event pump calls this on a resize

// The event pump keeps the game window's input-focus flag here.
void Window_SetHasFocus(bool focused);
bool Window_HasFocus();
void Window_SetMousePosition(int x, int y);

double Window_GetWidthAsReal();
double Window_GetHeightAsReal();
int Window_GetWidth();
int Window_GetHeight();
int Window_GetVisibleRectCount();

// Size limits are kept by the graphics front end; the X window does not apply them.
void Window_SetMinWidth(int);
void Window_SetMaxWidth(int);
void Window_SetMinHeight(int);
void Window_SetMaxHeight(int);

// Cursors: codes 0 to -22 of the cursor constants; -1 (cr_none) hides the pointer.
void Cursor_CreateInvisible();
void Cursor_FreeAll();
int Window_GetCursor();
void Window_SetCursor(int code);
void Window_SetShowCursor(bool show);      // the graphics state's show-cursor setting
int Cursor_ShapeForCode(int code);         // X cursor-font shape; -1 for the invisible cursor

// The display size, read through XRandR when the window is created.
void Display_ReadSize();
int Display_GetWidth();
int Display_GetHeight();

void Platform_SetVSync(int interval);
