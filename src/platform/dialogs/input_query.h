// Asynchronous dialogs: each call makes a request on the asynchronous request list and joins
// a dialog queue of its own. One dialog is on screen at a time, oldest first, non-modal in the
// shared dialog window; its answer completes the request, and the next asynchronous phase
// hands the game an ev_dialog (63) event with the result map. Main thread only.
#pragma once

#include <cstdint>

enum DialogRequestKind : int32_t {
    kDialogRequestText = 0,
    kDialogRequestQuestion = 1,
    kDialogRequestMessage = 2,
    kDialogRequestLogin = 3,
};

constexpr int32_t kEventDialog = 63;
// Longest login text shown or answered, in bytes.
constexpr int32_t kLoginTextMax = 1024;

// Each returns the new request's id.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message);
int32_t InputQuery_GetLoginAsync(const char* user, const char* password);

// Shows the queue's oldest dialog unless it was answered already. With dialogs disabled it
// answers that dialog at once as a window-manager close would.
void InputQuery_ShowNext();

// Store an answer for the request of that id and complete it; an id no longer on the request
// list changes nothing. The login text is the user name, '#' and the password.
void InputQuery_SetResult(int32_t id, int32_t status, const char* answer);
void InputQuery_SetLoginResult(int32_t id, int32_t userLength, const char* joined);

// Number of requests in the dialog queue (tests).
int32_t InputQuery_QueueLength();

// Cuts a text to at most max bytes without splitting a UTF-8 character; returns the length.
int32_t InputQuery_CutUtf8(char* text, int32_t max);
