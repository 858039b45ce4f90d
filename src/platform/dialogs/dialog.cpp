// The dialog object: controls, showing and hiding, X event handling and the caret.
#include "platform/dialogs/dialog.h"

#include "platform/dialogs/dialogs.h"
#include "core/system/console.h"
#include "platform/window/x11_state.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace {

// Runs a small dialog window drawn directly with Xlib. Callers reset it, add controls to a fixed
// array and show it; X events then change the controls' state and mark them dirty, and a regular
// update blinks the caret and repaints what is dirty. A button click or closing the window hides
// the dialog and passes a value to the result callback. A null display means dialogs are disabled,
// and showing, hiding, updating and redrawing then do nothing.
constexpr unsigned long kBackground = 0xE0E0E0;
// Number of Update calls between caret flips.
constexpr int kCaretReload = 15;

// All four edges count as inside, so two controls that touch share their border; ControlAt then
// picks the one added first.
bool Inside(const TDialogControl& c, int px, int py)
{
    return c.x <= px && px <= c.x + c.width && c.y <= py && py <= c.y + c.height;
}

int FieldColumns(const TDialogControl& c) { return (c.width - 8) / kDialogCell; }

}  // namespace

void TDialog::Init(Display* dpy, Window win, int w, int h)
{
    display = dpy;
    window = win;
    width = w;
    height = h;
    X11_SetFixedSizeHints(dpy, win, w, h);
    font = XLoadQueryFont(dpy, "9x15");
    if (!font) font = XLoadQueryFont(dpy, "fixed");
    // Text cannot be measured or drawn without a font, so clearing display turns the dialog off
    // for the methods that test it.
    if (!font) {
        DebugConsole->Output("Failed to load debug font: dialogs disabled\n");
        display = nullptr;
        return;
    }
    deleteAtom = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWindowBackground(dpy, win, kBackground);
    gc = XCreateGC(dpy, win, 0, nullptr);
    XSetFont(dpy, gc, font->fid);
    XSetForeground(dpy, gc, BlackPixel(dpy, 0));
    XSetFillStyle(dpy, gc, FillSolid);
    XClearWindow(dpy, win);
    visible = false;
    focusedField = nullptr;
}

// Clearing the pointers makes a second call harmless. The window itself is not destroyed here.
void TDialog::Release()
{
    if (display) {
        if (gc) XFreeGC(display, gc);
        if (font) XFreeFont(display, font);
    }
    gc = nullptr;
    font = nullptr;
    display = nullptr;
}

// focusedField points into the controls array, so it has to be cleared when the array is emptied;
// otherwise it would refer to a slot that the next Add reuses. The X window is touched only if the
// size really changes.
void TDialog::Reset(int w, int h)
{
    controlCount = 0;
    caretPosition = 0;
    focusedField = nullptr;
    if (w != width || h != height) {
        width = w;
        height = h;
        X11_SetFixedSizeHints(display, window, w, h);
        XResizeWindow(display, window, unsigned(w), unsigned(h));
    }
}

// Returns null when the array is full. The text pointer is stored, not copied, so the caller's
// text must outlive the control. The slot is reset first because it may hold state from an earlier
// dialog.
TDialogControl* TDialog::Add(int kind, int x, int y, int w, int h, const char* text)
{
    if (controlCount >= kMaxControls) return nullptr;
    TDialogControl& c = controls[controlCount++];
    c = TDialogControl{};
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.kind = kind;
    c.text = const_cast<char*>(text);
    return &c;
}

// Takes the centre of a 100 by 40 button: a centre of (200, 100) puts its corner at (150, 80).
void TDialog::AddButton(int centreX, int centreY, const char* text, int value)
{
    if (TDialogControl* c = Add(kDialogButton, centreX - 50, centreY - 20, 100, 40, text)) c->value = value;
}

// The field reaches to 20 pixels from the right edge: in a window 400 wide, x = 20 gives a width
// of 360. Typing edits text in place, so it needs room for kDialogMaxTyped bytes and the
// terminator. The first field added takes the focus, with the caret at the end of its text and
// scrolled into view.
void TDialog::AddTextField(int x, int y, char* text)
{
    TDialogControl* c = Add(kDialogTextField, x, y, width - x - 20, 30, text);
    if (!c || focusedField) return;
    focusedField = c;
    caretPosition = int32_t(std::strlen(text));
    c->highlight = true;
    c->scroll = std::max(0, caretPosition - FieldColumns(*c));
}

void TDialog::AddLabel(int x, int baselineY, const char* text, bool centred)
{
    if (!text) text = "";
    int w = XTextWidth(font, text, int(std::strlen(text)));
    if (TDialogControl* c = Add(kDialogLabel, x, baselineY, w, font->ascent, text)) c->centred = centred;
}

void TDialog::Show(const char* title, bool modal)
{
    if (!display) return;
    visible = true;
    XTextProperty prop;
    char* list[1] = {const_cast<char*>(title ? title : "")};
    if (XStringListToTextProperty(list, 1, &prop)) {
        XSetWMName(display, window, &prop);
        XFree(prop.value);
    }
    XMapRaised(display, window);
    XFlush(display);
    if (modal) Dialog_RunModal();
}

// The callback comes last, when the dialog is already hidden, so it may set up and show the dialog
// again.
void TDialog::Hide(int value)
{
    if (!display) return;
    visible = false;
    XUnmapWindow(display, window);
    XFlush(display);
    if (resultCallback) resultCallback(value);
}

TDialogControl* TDialog::ControlAt(int x, int y)
{
    for (int i = 0; i < controlCount; i++)
        if (Inside(controls[i], x, y)) return &controls[i];
    return nullptr;
}

void TDialog::SetFocusedHighlight(bool on)
{
    if (focusedField && focusedField->highlight != on) {
        focusedField->highlight = on;
        focusedField->dirty = true;
    }
}

void TDialog::HandleEvent(XEvent& ev)
{
    switch (ev.type) {
    case KeyPress:
        OnKey(ev);
        break;
    case ButtonPress: {
        TDialogControl* c = ControlAt(ev.xbutton.x, ev.xbutton.y);
        if (!c) break;
        if (c->kind == kDialogButton && !c->pressed) {
            c->pressed = true;
            c->dirty = true;
        } else if (c->kind == kDialogTextField && c != focusedField) {
            if (focusedField) {
                focusedField->highlight = false;
                focusedField->dirty = true;
                DrawCaret(false);
            }
            caretShown = false;
            focusedField = c;
            c->highlight = true;
            c->dirty = true;
            caretPosition = int32_t(std::strlen(c->text));
        }
        break;
    }
    // A button acts on release, and only if it is still marked as pressed.
    case ButtonRelease: {
        TDialogControl* c = ControlAt(ev.xbutton.x, ev.xbutton.y);
        if (c && c->kind == kDialogButton && c->pressed) {
            c->pressed = false;
            c->dirty = true;
            Hide(c->value);
        }
        break;
    }
    case MotionNotify:
        for (int i = 0; i < controlCount; i++) {
            TDialogControl& c = controls[i];
            if (c.kind != kDialogButton) continue;
            bool inside = Inside(c, ev.xmotion.x, ev.xmotion.y);
            if (c.highlight != inside) {
                c.highlight = inside;
                c.dirty = true;
            }
            // Dragging the pointer off a pressed button cancels the press, and moving back does
            // not restore it.
            if (c.pressed && !inside) {
                c.pressed = false;
                c.dirty = true;
            }
        }
        break;
    case FocusIn:
    case FocusOut:
        hasInputFocus = ev.type == FocusIn;
        SetFocusedHighlight(hasInputFocus);
        Update();
        break;
    case Expose:
        // X sends exposed areas as a series; count is the number still to come, so the window is
        // redrawn once, at the last one.
        if (ev.xexpose.count == 0) Redraw(true);
        break;
    case MapNotify:
        // X refuses the input focus to a window that is not viewable, so this waits until the
        // window has been mapped.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        break;
    case ClientMessage:
        if ((unsigned long)ev.xclient.data.l[0] == deleteAtom) {
            DebugConsole->Output("Dialog Window closed\n");
            if (display) Hide(0);
        }
        break;
    default:
        break;
    }
}

void TDialog::OnKey(XEvent& ev)
{
    if (!focusedField) return;
    // One byte more than XLookupString may write, so the text stays terminated.
    char typed[11] = {};
    KeySym keysym = 0;
    int n = XLookupString(&ev.xkey, typed, 10, &keysym, nullptr);
    caretPosition = Dialog_EditText(focusedField->text, keysym, typed, n);
    focusedField->scroll = std::max(0, caretPosition - FieldColumns(*focusedField));
    focusedField->dirty = true;
}

// Edits only at the end of the text and returns the new length, which OnKey uses as the caret
// position. Input that would pass kDialogMaxTyped is refused whole, not cut. Testing the keysym
// keeps out keys such as Return and Escape, which also produce text.
int Dialog_EditText(char* text, unsigned long keysym, const char* typed, int typedLength)
{
    int len = int(std::strlen(text));
    bool keypad = keysym >= 0xFF80 && keysym <= 0xFFB9;
    bool printable = keysym >= 0x20 && keysym <= 0x7E;
    if ((keypad || printable) && typedLength > 0) {
        if (len + typedLength <= kDialogMaxTyped) {
            std::memcpy(text + len, typed, size_t(typedLength));
            len += typedLength;
            text[len] = '\0';
        }
    } else if ((keysym == 0xFF08 || keysym == 0xFFFF) && len > 0) {
        // Remove a whole UTF-8 character, so that a default text never ends in a broken one.
        do len--;
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80);
        text[len] = '\0';
    }
    return len;
}

int32_t TDialog::Update()
{
    if (!display) return controlCount;
    bool was = caretShown;
    if (!hasInputFocus) {
        caretShown = false;
    } else if (focusedField) {
        // The counter is tested before it drops, so from 15 the flip comes on the fifteenth call.
        // Without input focus the caret is simply hidden.
        if (caretCounter-- <= 1) {
            caretCounter = kCaretReload;
            caretShown = !caretShown;
        }
    }
    if (caretShown != was && focusedField) DrawCaret(caretShown);
    Redraw(false);
    return controlCount;
}

// Clearing the window wipes every control, so all are drawn again then, dirty or not.
void TDialog::Redraw(bool clearFirst)
{
    if (!display) return;
    if (clearFirst) XClearWindow(display, window);
    for (int i = 0; i < controlCount; i++) {
        TDialogControl& c = controls[i];
        if (clearFirst || c.dirty) DrawControl(c);
        c.dirty = false;
    }
    XFlush(display);
}
