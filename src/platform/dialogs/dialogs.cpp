// The modal wait and the synchronous dialog entry points over the one dialog object.
#include "platform/dialogs/dialogs.h"

#include "platform/dialogs/dialog.h"
#include "platform/dialogs/input_query.h"
#include "platform/window/window_ops.h"
#include "core/memory/memory.h"
#include "core/system/console.h"
#include "platform/window/x11_window.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

TDialog* s_dialog;
DialogModalLink s_link;
bool s_closedWithoutLoop;   // the game window closed while no main loop was linked
int s_modalResult;
char s_bufferA[kDialogTextBufferSize];
char s_bufferB[kDialogTextBufferSize];

// One pass of the modal wait lasts at least this long, so that the wait does not spin a core
// when buffer swaps do not pace it (no vsync) and the caret keeps its blink rate.
constexpr auto kModalPass = std::chrono::milliseconds(16);

bool Running() { return s_link.isRunning ? s_link.isRunning() : !s_closedWithoutLoop; }
bool SplashActive() { return s_link.splashActive && s_link.splashActive(); }
bool AbortPending() { return s_link.abortPending && s_link.abortPending(); }

void StopRunning()
{
    if (s_link.stopRunning) s_link.stopRunning();
    else s_closedWithoutLoop = true;
}

void OnGameWindowEvent(XEvent& ev)
{
    if (ev.type == ClientMessage && (Atom)ev.xclient.data.l[0] == X11_GetDeleteAtom()) {
        DebugConsole->Output("Window closed\n");
        StopRunning();
    } else if (ev.type == Expose && ev.xexpose.count == 0) {
        if (s_link.onGameExpose) s_link.onGameExpose();
        X11_SwapBuffers();
    }
    // Keys, buttons and motion of the game window are dropped while a dialog is modal.
}

// Leaves at once unless a dialog can be shown; resets the result so that an answer never
// comes from an earlier dialog.
bool PrepareModal()
{
    s_modalResult = 0;
    return Dialog_Enabled();
}

// A modal dialog took the window over from a queued asynchronous one: show that one again.
void AfterModal()
{
    if (!Dialog_IsVisible())
        InputQuery_ShowNext();
}

}  // namespace

void Dialog_SetModalLink(const DialogModalLink& link)
{
    s_link = link;
    s_closedWithoutLoop = false;
}

TDialog* Dialog_Get() { return s_dialog; }

void Dialog_Create(Display* display, Window dialogWindow, int width, int height)
{
    Dialog_Destroy();
    s_dialog = new TDialog();
    s_dialog->Init(display, dialogWindow, width, height);
}

void Dialog_Destroy()
{
    if (!s_dialog) return;
    s_dialog->Release();
    delete s_dialog;
    s_dialog = nullptr;
}

bool Dialog_Enabled() { return s_dialog && s_dialog->display; }

bool Dialog_OwnsEvent(const XEvent& event) { return s_dialog && s_dialog->window && event.xany.window == s_dialog->window; }

void Dialog_HandleEvent(XEvent& event)
{
    if (s_dialog) s_dialog->HandleEvent(event);
}

void Dialog_UpdateIfVisible()
{
    if (Dialog_IsVisible()) s_dialog->Update();
}

bool Dialog_IsVisible() { return s_dialog && s_dialog->visible; }

void Dialog_RunModal()
{
    Display* dpy = X11_GetDisplay();
    if (!dpy) return;
    bool done = false;
    for (;;) {
        auto passStart = std::chrono::steady_clock::now();
        // The main loop waits here: a refusal one of the runner's threads handed over ends the run now.
        MemoryManager::ActOnThreadRefusal();
        if (Running()) {
            if (done || AbortPending()) return;
        } else if (!SplashActive() || done || AbortPending()) {
            return;
        }
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (Dialog_OwnsEvent(ev)) Dialog_HandleEvent(ev);
            else if (ev.xany.window == X11_GetGameWindow()) OnGameWindowEvent(ev);
        }
        if (Dialog_IsVisible()) {
            s_dialog->Update();
            done = false;
        } else {
            done = true;
        }
        X11_SwapBuffers();
        if (!done) std::this_thread::sleep_until(passStart + kModalPass);
    }
}

void Dialog_OnModalResult(int value) { s_modalResult = value; }

bool Dialog_GetString(const char* caption, const char* prompt, const char* defaultText, std::string& out)
{
    if (!PrepareModal()) {
        out.clear();
        return false;
    }
    size_t n = defaultText ? std::strlen(defaultText) : 0;
    if (n > kDialogTextBufferSize - 1) n = kDialogTextBufferSize - 1;
    if (n) std::memcpy(s_bufferA, defaultText, n);
    s_bufferA[n] = '\0';
    s_dialog->ShowTextInputBox(caption, prompt, s_bufferA, Dialog_OnModalResult, true);
    out = s_bufferA;
    AfterModal();
    return s_modalResult != 0;
}

int Dialog_ShowQuestion(const char* caption, const char* question)
{
    if (PrepareModal()) {
        s_dialog->ShowQuestionBox(caption, question, Dialog_OnModalResult, true);
        AfterModal();
    }
    return s_modalResult;
}

bool Dialog_ShowMessage(const char* text)
{
    if (!PrepareModal()) return false;
    s_dialog->ShowMessageBox(Window_GetCaption(), text, nullptr, true);
    // The modal wait returns at once while the main loop is not running (start-up failures)
    // and when the game window is closed: a box nobody answered must not be the only copy.
    const bool seen = !s_dialog->visible;
    AfterModal();
    return seen;
}

int Dialog_ShowErrorForm(const char* text, bool allowIgnore)
{
    if (PrepareModal()) {
        s_dialog->ShowErrorForm(text, Dialog_OnModalResult, allowIgnore);
        AfterModal();
    }
    return s_modalResult;
}

char* Dialog_TextBuffer() { return s_bufferA; }
char* Dialog_PasswordBuffer() { return s_bufferB; }
