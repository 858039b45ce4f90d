// The dialog requests, their queue, the non-modal show workers, the answer callbacks and the
// completions that build the ev_dialog maps.
#include "platform/dialogs/input_query.h"

#include "core/memory/memory.h"
#include "platform/system/async_maps.h"
#include "platform/system/async_request.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialogs.h"
#include "script/value.h"
#include "vm/values/c_number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Queues dialog requests in a linked list and shows them one at a time from its tail. A request
// joining an empty queue is shown at once; others wait. The button callbacks get only a value, so
// s_shownId tells them which request to answer. Answer stores the bytes and marks the request
// complete, and Complete later turns them into a result map, unlinks the request and shows the
// next one. The text buffers are shared by all dialogs, so they are filled just before showing.
struct DIALOG_REQ_CONTEXT;
DIALOG_REQ_CONTEXT* s_queue;   // newest first; the tail is on screen
int32_t s_shownId = -1;

char* Copy(const char* text) { return DuplicateString(text); }

int32_t ResultMap(int32_t n, const AsyncMapPair* pairs)
{
    return g_AsyncMapLink.createWithPairs ? g_AsyncMapLink.createWithPairs(n, pairs) : -1;
}

int32_t Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad);
void Unqueue(const DIALOG_REQ_CONTEXT* request);

// Frees its three strings itself. For a login, caption holds the user name and text the password;
// defaultText matters only for text input.
struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(int32_t kind_, const char* caption_, const char* text_, const char* defaultText_)
        : HTTP_REQ_CONTEXT(nullptr, 0, Complete, nullptr, nullptr, false), caption(Copy(caption_)),
          text(Copy(text_)), defaultText(Copy(defaultText_)), kind(kind_)
    {
    }
    ~DIALOG_REQ_CONTEXT() override
    {
        Unqueue(this);   // a request freed without its completion (at shutdown) leaves the queue too
        MemoryManager::Free(caption);
        MemoryManager::Free(text);
        MemoryManager::Free(defaultText);
    }
    DIALOG_REQ_CONTEXT* queueNext = nullptr;
    char* caption;
    char* text;
    char* defaultText;
    int32_t kind;
    // Set between the answer and Complete, while the request is still the tail. It keeps
    // InputQuery_ShowNext from putting an answered dialog on screen again.
    bool answered = false;
};

DIALOG_REQ_CONTEXT* Tail()
{
    DIALOG_REQ_CONTEXT* r = s_queue;
    while (r && r->queueNext)
        r = r->queueNext;
    return r;
}

// Copies text (null as empty) into a dialog buffer, cut to max bytes.
void FillBuffer(char* buffer, const char* text, int32_t max)
{
    const size_t n = text ? std::min(std::strlen(text), size_t(max)) : 0;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    InputQuery_CutUtf8(buffer, max);
}

void OnStringResult(int32_t value)
{
    char* a = Dialog_TextBuffer();
    if (!value)
        a[0] = '\0';
    // A cancelled input answers with status 0 and an empty text, whatever was typed.
    InputQuery_SetResult(s_shownId, value ? 1 : 0, a);
}

void OnQuestionResult(int32_t value) { InputQuery_SetResult(s_shownId, value ? 1 : 0, value ? "1" : ""); }

void OnMessageResult(int32_t value) { InputQuery_SetResult(s_shownId, value ? 1 : 0, value ? "OK" : ""); }

void OnLoginResult(int32_t value)
{
    if (!value)
        return InputQuery_SetLoginResult(s_shownId, 0, "");
    std::string user = Dialog_TextBuffer();
    std::string joined = user + "#" + Dialog_PasswordBuffer();
    if (joined.size() > size_t(kLoginTextMax)) {
        joined.resize(size_t(kLoginTextMax));
        joined.resize(size_t(InputQuery_CutUtf8(joined.data(), kLoginTextMax)));
    }
    // The user name's length travels separately, so a '#' inside the name does not move the split.
    // It is capped because the joined text may have been cut within the name.
    const int32_t userLength = int32_t(std::min(user.size(), joined.size()));
    InputQuery_SetLoginResult(s_shownId, userLength, joined.c_str());
}

// Needs an enabled dialog, which InputQuery_ShowNext checks. The id is stored before the dialog
// opens so that its callback can already find the request.
void Show(DIALOG_REQ_CONTEXT* r)
{
    TDialog* d = Dialog_Get();
    s_shownId = r->id;
    switch (r->kind) {
    case kDialogRequestText:
        FillBuffer(Dialog_TextBuffer(), r->defaultText, kDialogTextBufferSize - 1);
        d->ShowTextInputBox(r->caption, r->text, Dialog_TextBuffer(), OnStringResult, false);
        break;
    case kDialogRequestQuestion:
        d->ShowQuestionBox(r->caption, r->text, OnQuestionResult, false);
        break;
    case kDialogRequestMessage:
        d->ShowMessageBox(r->caption, r->text, OnMessageResult, false);
        break;
    default:
        FillBuffer(Dialog_TextBuffer(), r->caption, kLoginTextMax);
        FillBuffer(Dialog_PasswordBuffer(), r->text, kLoginTextMax);
        d->ShowLoginBox(Dialog_TextBuffer(), Dialog_PasswordBuffer(), OnLoginResult);
        break;
    }
}

// Stores size bytes of answer in the request and completes it.
void Answer(int32_t id, int32_t status, const char* bytes, int32_t size, int32_t received)
{
    HttpMutexHold http;
    // Looked up by id and not by pointer, since the request may have been freed while its dialog
    // was open. The mutex is held from here until the state is set.
    HTTP_REQ_CONTEXT* r = AsyncRequest_Find(id);
    if (!r)
        return;
    MEMORY_FREE(r->data);
    r->data = static_cast<uint8_t*>(MEMORY_ALLOC_OR_END(size_t(size)));
    std::memcpy(r->data, bytes, size_t(size));
    r->dataSize = size;
    r->received = received;
    r->httpStatus = status;
    for (DIALOG_REQ_CONTEXT* q = s_queue; q; q = q->queueNext)
        if (q == r)
            q->answered = true;
    // Comes last, so the request counts as complete only once its data, sizes and status are in
    // place.
    r->SetState(kRequestComplete);
}

// Reads at most count bytes from offset and stops at the first zero byte. A missing block or an
// offset past the end gives an empty string.
std::string ResultText(const HTTP_REQ_CONTEXT* r, int32_t offset, int32_t count)
{
    if (!r->data || offset >= r->dataSize)
        return {};
    count = std::min(count, r->dataSize - offset);
    const char* p = reinterpret_cast<const char*>(r->data) + offset;
    return std::string(p, strnlen(p, size_t(std::max(count, 0))));
}

// Walks the links themselves, so the head needs no special case. A request that is no longer
// queued is left alone, which lets both Complete and the destructor call this.
void Unqueue(const DIALOG_REQ_CONTEXT* request)
{
    for (DIALOG_REQ_CONTEXT** link = &s_queue; *link; link = &(*link)->queueNext)
        if (*link == request) {
            *link = (*link)->queueNext;
            return;
        }
}

int32_t Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(request);
    const double id = r->id;
    const double status = r->httpStatus;
    switch (r->kind) {
    case kDialogRequestText:
    case kDialogRequestQuestion: {
        const std::string answer = ResultText(r, 0, r->received);
        // The answer is also offered as a number: a question answered "YES" stores "1" and gives
        // 1, while an empty answer gives text "" and value 0. A value that is not finite becomes
        // 0.
        const double value = CNumber_Strtod(answer.c_str(), nullptr);
        const AsyncMapPair pairs[] = {{"id", id, nullptr},
                                      {"result", 0.0, answer.c_str()},
                                      {"value", std::isfinite(value) ? value : 0.0, nullptr},
                                      {"status", status, nullptr}};
        *asyncLoad = ResultMap(4, pairs);
        break;
    }
    case kDialogRequestMessage:
    {
        const AsyncMapPair pairs[] = {{"id", id, nullptr}, {"status", status, nullptr}};
        *asyncLoad = ResultMap(2, pairs);
    }
        break;
    default: {
        const int32_t userLength = r->received;
        const std::string user = ResultText(r, 0, userLength);
        // The password starts one byte after the user name, past the separator. For "bob" and "pw"
        // the block holds 7 bytes: the name at 0 to 2, a zero at 3, the password from 4.
        const std::string password = ResultText(r, userLength + 1, r->dataSize);
        const AsyncMapPair pairs[] = {{"id", id, nullptr},
                                      {"username", 0.0, user.c_str()},
                                      {"password", 0.0, password.c_str()},
                                      {"status", status, nullptr}};
        *asyncLoad = ResultMap(4, pairs);
        break;
    }
    }
    // Must come before InputQuery_ShowNext: while this answered request is still the tail, nothing
    // further would be shown.
    Unqueue(r);
    InputQuery_ShowNext();
    return kEventDialog;
}

int32_t Enqueue(DIALOG_REQ_CONTEXT* r)
{
    const bool wasEmpty = s_queue == nullptr;
    r->queueNext = s_queue;
    s_queue = r;
    const int32_t id = r->id;
    if (wasEmpty)
        InputQuery_ShowNext();
    return id;
}

}  // namespace

int32_t InputQuery_CutUtf8(char* text, int32_t max)
{
    int32_t n = int32_t(std::strlen(text));
    if (n <= max)
        return n;
    n = max;
    // Steps back to the start of the character that crosses the limit. With max 2, the bytes 61 C3
    // A9 have a continuation byte at index 2, so the cut moves to index 1 and only the 61 stays.
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)   // text[n] continues a character
        --n;
    text[n] = '\0';
    return n;
}

void InputQuery_ShowNext()
{
    DIALOG_REQ_CONTEXT* r = Tail();
    if (!r || r->answered)
        return;
    if (Dialog_Enabled())
        return Show(r);
    // Nobody can answer: close it as the window manager would.
    s_shownId = r->id;
    if (r->kind == kDialogRequestLogin)
        InputQuery_SetLoginResult(r->id, 0, "");
    else
        InputQuery_SetResult(r->id, 0, "");
}

void InputQuery_SetResult(int32_t id, int32_t status, const char* answer)
{
    // The size counts the closing zero, so "OK" is stored and reported as 3 bytes.
    const int32_t size = int32_t(std::strlen(answer)) + 1;
    Answer(id, status, answer, size, size);
}

void InputQuery_SetLoginResult(int32_t id, int32_t userLength, const char* joined)
{
    std::string text(joined);
    const int32_t length = int32_t(text.size());
    userLength = std::max(0, std::min(userLength, length));
    // The status is the user name's length plus 1, or 0 for an empty name. "bob#pw" with length 3
    // gives status 4 and received 3, from which Complete finds the split again.
    int32_t status = userLength;
    if (userLength != 0) {
        if (userLength < length)
            text[size_t(userLength)] = '\0';   // the '#' ends the user name
        status = userLength + 1;
    }
    Answer(id, status, text.c_str(), length + 1, userLength);
}

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return Enqueue(new DIALOG_REQ_CONTEXT(kDialogRequestText, caption, prompt, defaultText ? defaultText : ""));
}

int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question)
{
    return Enqueue(new DIALOG_REQ_CONTEXT(kDialogRequestQuestion, caption, question, nullptr));
}

int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message)
{
    return Enqueue(new DIALOG_REQ_CONTEXT(kDialogRequestMessage, caption, message, nullptr));
}

int32_t InputQuery_GetLoginAsync(const char* user, const char* password)
{
    return Enqueue(new DIALOG_REQ_CONTEXT(kDialogRequestLogin, user, password, nullptr));
}

int32_t InputQuery_QueueLength()
{
    int32_t n = 0;
    for (DIALOG_REQ_CONTEXT* r = s_queue; r; r = r->queueNext)
        ++n;
    return n;
}
