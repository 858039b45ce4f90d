// Pointer shapes of the game window: the X cursor font and an invisible cursor.
#include "platform/window/window_ops.h"
#include "platform/window/x11_state.h"

#include <X11/cursorfont.h>

namespace {

// Keeps at most one cursor-font shape and one invisible cursor for the game window. A requested
// code passes through the show flag and a range check, and X is called only when the code differs
// from the remembered one. The font cursor is made anew for each change, while the invisible one
// is built at first need and kept until everything is freed.
Pixmap s_blankBitmap;
Cursor s_invisible;
Cursor s_fontCursor;
int s_cursorCode;
bool s_showCursor = true;

// X cursor-font shapes of the codes 0 to -22; -1 stands for the invisible cursor.
const int kShapes[23] = {
    XC_left_ptr,      -1,          XC_left_ptr,      XC_cross,           XC_xterm,   XC_left_ptr,
    XC_sizing,        XC_sb_v_double_arrow, XC_sizing, XC_sb_h_double_arrow, XC_sb_up_arrow, XC_watch,
    XC_hand1,         XC_X_cursor, XC_X_cursor,      XC_X_cursor,        XC_X_cursor, XC_X_cursor,
    XC_X_cursor,      XC_watch,    XC_question_arrow, XC_hand1,          XC_sizing,
};

}  // namespace

// The table is indexed by the negated code: -4 reads entry 4, XC_xterm. A code outside 0 to -22
// gives -1, the same answer as the invisible code.
int Cursor_ShapeForCode(int code) { return code > 0 || code < -22 ? -1 : kShapes[-code]; }

void Cursor_CreateInvisible()
{
    if (!X11_HasWindow() || s_invisible) return;
    // The same all-zero bitmap serves as shape and mask; a mask without set bits draws no pixel,
    // so the black colour never shows.
    static const char zeros[8] = {};
    Display* dpy = g_X11.display;
    s_blankBitmap = XCreateBitmapFromData(dpy, g_X11.gameWindow, zeros, 8, 8);
    XColor black{};
    s_invisible = XCreatePixmapCursor(dpy, s_blankBitmap, s_blankBitmap, &black, &black, 0, 0);
}

void Cursor_FreeAll()
{
    Display* dpy = g_X11.display;
    if (dpy) {
        if (g_X11.gameWindow) XUndefineCursor(dpy, g_X11.gameWindow);
        if (s_fontCursor) XFreeCursor(dpy, s_fontCursor);
        if (s_invisible) XFreeCursor(dpy, s_invisible);
        if (s_blankBitmap) XFreePixmap(dpy, s_blankBitmap);
    }
    // Zeroed handles let a later window build its cursors again and keep a second call from
    // freeing them twice.
    s_fontCursor = s_invisible = 0;
    s_blankBitmap = 0;
    s_cursorCode = 0;
}

int Window_GetCursor() { return s_cursorCode; }

void Window_SetShowCursor(bool show) { s_showCursor = show; }

void Window_SetCursor(int code)
{
    // With the pointer hidden, the requested code is replaced and not remembered: asking for -4
    // stores -1. The show flag itself changes nothing on screen until this runs again.
    if (!s_showCursor) code = -1;
    if (!X11_HasWindow() || code > 0 || code < -22) return;
    if (code != s_cursorCode) {
        Display* dpy = g_X11.display;
        if (s_fontCursor) XFreeCursor(dpy, s_fontCursor);
        s_fontCursor = 0;
        if (code == -1) {
            Cursor_CreateInvisible();
            XDefineCursor(dpy, g_X11.gameWindow, s_invisible);
        } else {
            s_fontCursor = XCreateFontCursor(dpy, unsigned(Cursor_ShapeForCode(code)));
            XDefineCursor(dpy, g_X11.gameWindow, s_fontCursor);
        }
        XFlush(dpy);
    }
    s_cursorCode = code;
}
