// Modal dialogs of the runner: the modal wait, message box, yes/no question, text input and
// the "Code Error..." form, plus what the main event pump needs to drive an open dialog.
// All of it runs on the main thread.
#pragma once

#include <string>

typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;
typedef union _XEvent XEvent;
class TDialog;

// What the modal wait needs of the main loop. Unset hooks behave as: running (until the game
// window is closed during a wait), no splash, no abort pending, nothing to do on exposure.
struct DialogModalLink {
    bool (*isRunning)() = nullptr;       // the main loop's running flag
    void (*stopRunning)() = nullptr;     // clears it (the game window was closed)
    bool (*splashActive)() = nullptr;    // the entry point's splash frames are running
    bool (*abortPending)() = nullptr;    // a runtime error chose to end the game
    void (*onGameExpose)() = nullptr;    // the game window was exposed: reread the pointer
};
void Dialog_SetModalLink(const DialogModalLink& link);

// The one dialog object of the run, made with the game window (null without a window).
TDialog* Dialog_Get();
void Dialog_Create(Display* display, Window dialogWindow, int width, int height);
void Dialog_Destroy();
bool Dialog_Enabled();                   // a dialog object exists and its font loaded

// Main event pump: events of the dialog window go whole to the dialog, and the dialog is
// updated once per main-loop iteration while it is visible.
bool Dialog_OwnsEvent(const XEvent& event);
void Dialog_HandleEvent(XEvent& event);
void Dialog_UpdateIfVisible();
bool Dialog_IsVisible();

// Blocks until the visible dialog is closed, the game window is closed or an abort is pending.
// With no dialog visible it drains the X events once (the splash frames use that).
void Dialog_RunModal();

// Stores the value of the button that closed a modal dialog.
void Dialog_OnModalResult(int value);

// Text input: true for "OK". `out` receives the text as typed (also after "Cancel"); with
// dialogs disabled the answer is false and an empty text.
bool Dialog_GetString(const char* caption, const char* prompt, const char* defaultText, std::string& out);

// Yes/no question: 1 for "YES", 0 for "NO", a window-manager close or dialogs disabled.
int Dialog_ShowQuestion(const char* caption, const char* question);

// Modal message box with the game window's caption. False when nobody saw it to the end
// (no window, dialogs disabled, or the wait ended before "OK" because the main loop is not
// running or the game window was closed): the caller then prints the message instead.
bool Dialog_ShowMessage(const char* text);

// The runtime error form ("Code Error..." with "Abort" and, when allowed, "Ignore"). Answers
// the pressed button's value: 1 Abort, 0 Ignore (also when dialogs are disabled).
int Dialog_ShowErrorForm(const char* text, bool allowIgnore);

// The dialog module's shared text buffers.
char* Dialog_TextBuffer();               // text input and login user name, 8,194 bytes
char* Dialog_PasswordBuffer();           // login password, 8,194 bytes
constexpr int kDialogTextBufferSize = 8194;
