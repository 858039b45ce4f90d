// The libcurl transfers of the HTTP layer: the request, its start, the per-frame step, the
// write callbacks and the shutdown.
#include "net/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "world/events/async_dispatch.h"
#include "world/run/startup.h"

int64_t g_HttpGrowthBytesCopied = 0;

namespace {

bool s_started = false;
CURLM* s_multi = nullptr;
HTTP_REQ_CONTEXT_LINUX* s_active = nullptr;
bool s_trace = false;

// A transfer that receives nothing for this long ends as failed, and so does a connection
// that cannot be made in the connect time: transfers run one at a time, so a server that
// never answers would otherwise hold every later request of the game.
long s_stallSeconds = 60;
constexpr long kConnectSeconds = 30;

char* CopyText(const char* text)
{
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

// Bytes of a body: its text's own length for a negative length, -1 without a body.
int32_t BodyBytes(const char* body, int32_t length)
{
    if (!body)
        return -1;
    if (length < 0)
        return int32_t(std::min<size_t>(std::strlen(body), size_t(kHttpMaxReceived)));
    return std::min(length, kHttpMaxReceived);
}

int32_t WaitingState(const HTTP_REQ_CONTEXT_LINUX* r)
{
    return r->bodyLength > 0 ? kRequestWaitingWithBody : kRequestWaiting;
}

// Detaches and frees the request's easy handle, when it has one.
void ReleaseEasy(HTTP_REQ_CONTEXT_LINUX* r)
{
    if (!r->easy)
        return;
    if (s_multi)
        curl_multi_remove_handle(s_multi, r->easy);
    curl_easy_cleanup(r->easy);
    r->easy = nullptr;
}

// Starts the request at once when nothing runs, else leaves it waiting.
HTTP_REQ_CONTEXT* StartOrWait(HTTP_REQ_CONTEXT_LINUX* r)
{
    // A request whose buffer was refused for want of memory never starts: it is complete at
    // once as a failed transfer without a response.
    if (r->transferFailed) {
        r->httpStatus = 0;
        r->SetState(kRequestComplete);
        return r;
    }
    if (s_active)
        r->SetState(WaitingState(r));
    else
        HTTP_StartRequest(r);
    return r;
}

// The oldest waiting HTTP request of the list (new requests go to the head), or null.
HTTP_REQ_CONTEXT_LINUX* OldestWaiting()
{
    HttpMutexHold http;   // other threads post to the list
    HTTP_REQ_CONTEXT_LINUX* found = nullptr;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next) {
        if (!r->active)
            continue;
        const int32_t state = r->State();
        if (state != kRequestWaitingWithBody && state != kRequestWaiting)
            continue;
        if (auto* h = dynamic_cast<HTTP_REQ_CONTEXT_LINUX*>(r))
            found = h;
    }
    return found;
}

}  // namespace

int32_t HttpGrowth_NewSize(int32_t capacity, int32_t received, int32_t incoming)
{
    const int64_t need = int64_t(received) + incoming;
    const int64_t grown = std::max(need + kHttpBufferSize, int64_t(capacity) * 2);
    return int32_t(std::min<int64_t>(grown, INT32_MAX));
}

void HTTP_SetStallSeconds(long seconds) { s_stallSeconds = seconds > 0 ? seconds : 60; }

void HTTP_TraceEnabled(bool on) { s_trace = on; }
bool HTTP_TraceIsOn() { return s_trace; }
HTTP_REQ_CONTEXT_LINUX* HTTP_ActiveRequest() { return s_active; }

void HTTP_Unlink(HTTP_REQ_CONTEXT* request)
{
    HttpMutexHold http;
    for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link; link = &(*link)->next) {
        if (*link == request) {
            *link = request->next;
            return;
        }
    }
}

void HTTP_Discard(HTTP_REQ_CONTEXT* request)
{
    HTTP_Unlink(request);
    delete request;
}

HTTP_REQ_CONTEXT_LINUX::HTTP_REQ_CONTEXT_LINUX(const char* url_, const char* method_, char* headers, int32_t size,
                                               AsyncCompleteFn complete_, AsyncRequestFn cleanup_,
                                               void* userData_, const char* body, int32_t length)
    : HTTP_REQ_CONTEXT(url_, std::max(size, BodyBytes(body, length) + 1), complete_, cleanup_, userData_, false)
{
    method = CopyText(method_ ? method_ : "GET");
    // Refused for want of memory: the request fails before it starts, as one without a buffer.
    if (!method)
        transferFailed = true;
    if (headers) {
        // The caller's text is cut in place at every "\r\n"; each non-empty line is a header.
        char* line = headers;
        while (line) {
            char* end = std::strstr(line, "\r\n");
            if (end)
                *end = '\0';
            if (*line)
                headerList = curl_slist_append(headerList, line);
            line = end ? end + 2 : nullptr;
        }
    }
    // A body longer than the response buffer makes the buffer larger, so that it is sent whole.
    const int32_t bytes = BodyBytes(body, length);
    if (bytes > 0 && data) {
        bodyLength = bytes;
        std::memcpy(data, body, size_t(bytes));
    }
}

HTTP_REQ_CONTEXT_LINUX::~HTTP_REQ_CONTEXT_LINUX()
{
    ReleaseEasy(this);
    if (s_active == this)
        s_active = nullptr;
    MEMORY_FREE(method);
    MEMORY_FREE(responseHeaders);
    curl_slist_free_all(headerList);
}

HTTP_REQ_CONTEXT* HTTP_Get(const char* url, int32_t tag, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                           void* userData)
{
    auto* r = new HTTP_REQ_CONTEXT_LINUX(url, "GET", nullptr, kHttpBufferSize, complete, cleanup, userData, nullptr, 0);
    r->reserved = tag;
    return StartOrWait(r);
}

HTTP_REQ_CONTEXT* HTTP_Post(const char* url, const char* body, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                            void* userData)
{
    auto* r = new HTTP_REQ_CONTEXT_LINUX(url, "POST", nullptr, kHttpBufferSize, complete, cleanup, userData,
                                         body, -1);
    return StartOrWait(r);
}

HTTP_REQ_CONTEXT* HTTP_Request(const char* url, const char* method, char* headers, const char* body,
                               AsyncCompleteFn complete, AsyncRequestFn cleanup, void* userData,
                               int32_t bodyLength)
{
    auto* r = new HTTP_REQ_CONTEXT_LINUX(url, method, headers, kHttpBufferSize, complete, cleanup, userData, body,
                                         bodyLength);
    return StartOrWait(r);
}

bool HTTP_StartRequest(HTTP_REQ_CONTEXT_LINUX* r)
{
    if (!s_started) {
        curl_global_init(CURL_GLOBAL_ALL);
        s_started = true;
    }
    if (!s_multi)
        s_multi = curl_multi_init();
    CURL* easy = s_multi ? curl_easy_init() : nullptr;
    if (!easy) {
        if (s_trace)
            DebugConsole->Output("Error starting http request\n");
        r->httpStatus = 0;
        r->transferFailed = true;
        r->SetState(kRequestComplete);
        DebugConsole->Output("done 1\n");
        return false;
    }
    r->easy = easy;
    r->received = 0;
    curl_easy_setopt(easy, CURLOPT_URL, r->url ? r->url : "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, HTTP_WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, r);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HTTP_WriteHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, r);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    if (r->bodyLength > 0) {
        // The size goes first, so that the copy takes exactly the body's bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(r->bodyLength));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, reinterpret_cast<const char*>(r->data));
    }
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r->method);
    // A HEAD answer has no body: without this the transfer would wait for one.
    if (std::strcmp(r->method, "HEAD") == 0)
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (r->headerList)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r->headerList);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, s_stallSeconds);
    // libcurl holds its own copy of the body now: "result" must not show it when the
    // response is empty.
    if (r->data && r->dataSize > 0)
        r->data[0] = 0;
    curl_multi_add_handle(s_multi, easy);
    r->SetState(kRequestRunning);
    s_active = r;
    return true;
}

namespace {

// Appends size x count bytes to a block holding `used` bytes, keeping one byte free behind them
// for a terminating zero; the block grows by HttpGrowth_NewSize. False (nothing changed) when
// the bytes would pass kHttpMaxReceived or the memory cannot be had. *grewTo: the new
// capacity, or 0.
template <class T>
bool AppendGrowing(T*& block, int32_t& capacity, int32_t& used, const char* bytes, size_t size, size_t count,
                   int32_t* grewTo)
{
    *grewTo = 0;
    if (count != 0 && size > SIZE_MAX / count)
        return false;
    const size_t incoming = size * count;
    if (incoming > size_t(kHttpMaxReceived - used))
        return false;
    const int32_t need = used + int32_t(incoming);
    if (need >= capacity) {
        const int32_t grown = HttpGrowth_NewSize(capacity, used, int32_t(incoming));
        auto* next = static_cast<T*>(MemoryManager::Alloc(size_t(grown), __FILE__, __LINE__, false));
        if (!next)
            return false;
        if (used > 0)
            std::memcpy(next, block, size_t(used));
        g_HttpGrowthBytesCopied += used;
        MEMORY_FREE(block);
        block = next;
        capacity = grown;
        *grewTo = grown;
    }
    if (incoming > 0)
        std::memcpy(block + used, bytes, incoming);
    used = need;
    block[need] = 0;
    return true;
}

}  // namespace

size_t HTTP_WriteBody(char* bytes, size_t size, size_t count, void* request)
{
    auto* r = static_cast<HTTP_REQ_CONTEXT_LINUX*>(request);
    int32_t grewTo = 0;
    if (!AppendGrowing(r->data, r->dataSize, r->received, bytes, size, count, &grewTo)) {
        r->overflow = true;
        return 0;
    }
    if (grewTo && s_trace)
        DebugConsole->Output("Growing http buffer to %d bytes\n", grewTo);
    return size * count;
}

size_t HTTP_WriteHeader(char* bytes, size_t size, size_t count, void* request)
{
    auto* r = static_cast<HTTP_REQ_CONTEXT_LINUX*>(request);
    int32_t grewTo = 0;
    if (!AppendGrowing(r->responseHeaders, r->responseHeaderCapacity, r->responseHeaderLength, bytes, size, count,
                       &grewTo))
        return 0;
    return size * count;
}

void HTTP_FinishTransfer(HTTP_REQ_CONTEXT_LINUX* r, long responseCode, int resultCode)
{
    r->httpStatus = responseCode < INT32_MIN || responseCode > INT32_MAX ? 0 : int32_t(responseCode);
    r->transferFailed = resultCode != CURLE_OK || r->overflow;
    r->SetResponseHeaders(r->responseHeaders);
    r->SetState(kRequestComplete);
}

void HTTP_Tick()
{
    HTTP_REQ_CONTEXT_LINUX* r = s_active;
    if (!r || !s_multi)
        return;
    int running = 0;
    curl_multi_perform(s_multi, &running);
    if (running > 0)
        return;
    // The transfer's own result comes only from the message queue.
    int result = CURLE_RECV_ERROR;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(s_multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == r->easy)
            result = message->data.result;
    long code = 0;
    curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
    ReleaseEasy(r);
    s_active = nullptr;
    HTTP_FinishTransfer(r, code, result);
    // The oldest waiting request starts now; one that cannot start is complete and the next
    // one is tried.
    while (HTTP_REQ_CONTEXT_LINUX* next = OldestWaiting())
        if (HTTP_StartRequest(next))
            return;
    DebugConsole->Output("done 1\n");
    curl_multi_cleanup(s_multi);
    s_multi = nullptr;
}

void HTTP_Shutdown()
{
    if (!s_started)
        return;
    DebugConsole->Output("done 1\n");
    if (s_multi) {
        if (s_active) {
            ReleaseEasy(s_active);
            s_active = nullptr;
        }
        curl_multi_cleanup(s_multi);
        s_multi = nullptr;
    }
    curl_global_cleanup();
    s_started = false;
}

void HTTP_Install()
{
    g_AsyncProducers.httpTick = HTTP_Tick;
    g_StartupHooks.shutdownPlatform = HTTP_Shutdown;
    g_HttpGetLink.get = HTTP_Get;
    g_HttpGetLink.traceEnabled = HTTP_TraceEnabled;
}
