// The five dialog layouts: error form, message box, question, text input and login.
#include "platform/dialogs/dialog.h"

namespace {

// Buttons are placed by their top-left corner; the control takes its centre.
void Button(TDialog& d, int left, int top, const char* text, int value) { d.AddButton(left + 50, top + 20, text, value); }

// Centres for a pair of buttons: a width of 480 gives 120 and 360, and the callers subtract 50 to
// get the left edge.
int Quarter(int w) { return int(w * 0.25); }
int ThreeQuarters(int w) { return int(w * 0.75); }

}  // namespace

// With dialogs disabled it returns without calling the callback, so the caller's preset result
// stands. Reset comes first because the button positions use the new height.
void TDialog::ShowErrorForm(const char* text, TDialogResultFn callback, bool allowIgnore)
{
    if (!display) return;
    Reset(800, 640);
    AddLabel(20, 0, text, false);
    Button(*this, 30, height - 50, "Abort", 1);
    if (allowIgnore) Button(*this, 150, height - 50, "Ignore", 0);
    // Set before Show, because a modal Show returns only after the wait, when the answer has
    // already been given.
    resultCallback = callback;
    Show("Code Error...", true);
}

void TDialog::ShowMessageBox(const char* caption, const char* text, TDialogResultFn callback, bool modal)
{
    if (!display) return;
    Reset(480, 240);
    AddLabel(20, 40, text, false);
    Button(*this, width / 2 - 50, height - 50, "OK", 1);
    resultCallback = callback;
    Show(caption, modal);
}

void TDialog::ShowQuestionBox(const char* caption, const char* text, TDialogResultFn callback, bool modal)
{
    if (!display) return;
    Reset(480, 240);
    AddLabel(width / 2, 40, text, true);
    Button(*this, Quarter(width) - 50, height - 60, "YES", 1);
    Button(*this, ThreeQuarters(width) - 50, height - 60, "NO", 0);
    resultCallback = callback;
    Show(caption, modal);
}

void TDialog::ShowTextInputBox(const char* caption, const char* prompt, char* text, TDialogResultFn callback,
                               bool modal)
{
    if (!display) return;
    Reset(480, 240);
    AddLabel(20, Quarter(height), prompt, false);
    // The field edits the caller's buffer in place, so the buffer must outlive the dialog, also
    // when the call is not modal.
    AddTextField(20, int(height * 0.35), text);
    Button(*this, Quarter(width) - 50, height - 60, "OK", 1);
    Button(*this, ThreeQuarters(width) - 50, height - 60, "Cancel", 0);
    resultCallback = callback;
    Show(caption, modal);
}

void TDialog::ShowLoginBox(char* user, char* password, TDialogResultFn callback)
{
    if (!display) return;
    Reset(480, 240);
    AddLabel(20, 60, "Username", false);
    AddLabel(20, 100, "Password", false);
    AddTextField(110, 40, user);
    AddTextField(110, 80, password);
    // Masks the control added last, so this must directly follow the password field.
    controls[controlCount - 1].masked = true;
    Button(*this, Quarter(width) - 50, height - 60, "OK", 1);
    Button(*this, ThreeQuarters(width) - 50, height - 60, "Cancel", 0);
    resultCallback = callback;
    // Never modal: the call returns with the dialog open, and both buffers must stay valid until
    // the callback runs.
    Show("Login", false);
}
