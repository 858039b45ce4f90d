// The runner's own dialog: one X window with up to ten buttons, one-line text fields and
// wrapping labels, drawn with plain Xlib in a fixed-width font. One object serves every
// dialog of the run; dialogs.h has the modal wait and the entry points built on it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

enum TDialogControlKind : int32_t { kDialogButton = 0, kDialogTextField = 1, kDialogLabel = 2 };

struct TDialogControl {
    int32_t x, y, width, height;   // a label: y is its first baseline, height the font ascent
    int32_t kind;
    int32_t value;                 // a button: handed to the result callback
    char* text;                    // not owned; a text field edits it in place
    int32_t scroll;                // first character shown in a text field
    bool highlight;                // button: pointer over it; field: active
    bool pressed;
    bool dirty;
    bool centred;
    bool masked;                   // a text field shows '*' per character
};

typedef void (*TDialogResultFn)(int32_t value);

// Width in pixels of one character cell: every length in characters uses it.
constexpr int kDialogCell = 9;
// Longest text a field accepts from the keyboard.
constexpr int kDialogMaxTyped = 1022;

class TDialog {
public:
    static constexpr int kMaxControls = 10;

    Display* display = nullptr;    // null: dialogs are disabled
    Window window = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    TDialogControl controls[kMaxControls] = {};
    int32_t controlCount = 0;
    TDialogResultFn resultCallback = nullptr;
    TDialogControl* focusedField = nullptr;
    int32_t caretPosition = 0;
    bool caretShown = false;
    int32_t caretCounter = 0;
    bool hasInputFocus = false;
    bool visible = false;
    int32_t width = 0, height = 0;

    void Init(Display* display, Window window, int width, int height);
    void Release();                // frees the font and graphics context
    void Reset(int width, int height);
    void AddButton(int centreX, int centreY, const char* text, int value);
    void AddTextField(int x, int y, char* text);
    void AddLabel(int x, int baselineY, const char* text, bool centred);
    void Show(const char* title, bool modal);
    void Hide(int value);
    void HandleEvent(XEvent& event);
    int32_t Update();
    void Redraw(bool clearFirst);

    void ShowErrorForm(const char* text, TDialogResultFn callback, bool allowIgnore);
    void ShowMessageBox(const char* caption, const char* text, TDialogResultFn callback, bool modal);
    void ShowQuestionBox(const char* caption, const char* text, TDialogResultFn callback, bool modal);
    void ShowTextInputBox(const char* caption, const char* prompt, char* text, TDialogResultFn callback, bool modal);
    void ShowLoginBox(char* user, char* password, TDialogResultFn callback);

private:
    TDialogControl* Add(int kind, int x, int y, int w, int h, const char* text);
    TDialogControl* ControlAt(int x, int y);
    void OnKey(XEvent& event);
    void DrawControl(TDialogControl& c);
    void DrawButton(TDialogControl& c);
    void DrawTextField(TDialogControl& c);
    void DrawLabel(TDialogControl& c);
    void DrawCaret(bool shown);
    unsigned long deleteAtom = 0;
    void SetFocusedHighlight(bool on);
    int Ascent() const;
    int Descent() const;
};

// One line of a label as drawn: characters [start, start + length) at x.
struct TDialogLine {
    int start, length, x;
};

// Splits a label's text into the lines drawn in a dialog of the given width. labelWidth is
// the pixel width of the whole text in the loaded font.
std::vector<TDialogLine> Dialog_LayoutLabel(const char* text, int labelX, int labelWidth, int dialogWidth,
                                            bool centred);

// Applies one key to a field's text: printable and keypad keys append what the key typed (up
// to kDialogMaxTyped characters), BackSpace and Delete remove the last character. Returns the
// new text length. The buffer must hold kDialogMaxTyped + 11 bytes or the text's own length.
int Dialog_EditText(char* text, unsigned long keysym, const char* typed, int typedLength);
