// Asynchronous requests: work that finishes outside the game's code (transfers, dialogs,
// buffer saves and loads, results posted by other threads) waits on one list until the
// asynchronous phase of a frame turns it into one event. The list, the ids and the request
// fields other than the state are guarded by the recursive "HttpMutex"; the lock order is
// always "HttpMutex" before "DsMutex".
#pragma once

#include <atomic>
#include <cstdint>

class HTTP_REQ_CONTEXT;

// Completion: stores the index of the result map it built (or leaves -1) and returns the
// event subtype. Clean-up and per-frame hooks take the request.
using AsyncCompleteFn = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
using AsyncRequestFn = void (*)(HTTP_REQ_CONTEXT* request);

enum AsyncRequestState : int32_t {
    kRequestRunning = 1,
    kRequestComplete = 7,
    kRequestWaitingWithBody = 8,
    kRequestWaiting = 9,
};

class HTTP_REQ_CONTEXT {
public:
    // Constructs and links the request (at the tail with append, else at the head) under both
    // mutexes; it is visible to the dispatcher when the constructor returns. size > 0 gives a
    // data buffer of that many 0xFF bytes; when memory for it is refused the request has no
    // buffer (size 0) and is marked failed.
    HTTP_REQ_CONTEXT(const char* url, int32_t size, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                     void* userData, bool append);
    // Frees the data buffer, the url and the result map (when the index is not -1). Does not
    // unlink: whoever deletes a request unlinks it first.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Adds the "Name: value" lines of raw header text to the result map; the first header of
    // a name wins, lines without ": " (the status line) are skipped. Null does nothing. A
    // header refused for want of memory marks the transfer failed.
    void SetResponseHeaders(const char* text);

    // The state may be written by a producer thread: completion publishes the fields written
    // before it, and the dispatcher reads it with acquire.
    void SetState(int32_t s) { state.store(s, std::memory_order_release); }
    int32_t State() const { return state.load(std::memory_order_acquire); }

    HTTP_REQ_CONTEXT* next = nullptr;
    int32_t active = 1;
    std::atomic<int32_t> state{kRequestRunning};
    AsyncCompleteFn complete = nullptr;
    AsyncRequestFn cleanup = nullptr;
    AsyncRequestFn perFrame = nullptr;
    void* userData = nullptr;
    char* url = nullptr;
    int32_t id = 0;
    int32_t httpStatus = 200;
    // The "response_headers" map; when it is refused for want of memory the request is failed
    // before it starts (transferFailed).
    int32_t resultMap = -1;
    int32_t reserved = 0;
    uint8_t* data = nullptr;
    int32_t dataSize = 0;
    int32_t received = 0;
    int32_t contentLength = -1;
    // A transfer that ended in an error (cut off, refused, timed out): whatever arrived is
    // incomplete and must not be taken as the answer.
    bool transferFailed = false;
    // g_AsyncRequestStamp when the request was made: the dispatch tells by it which requests
    // were made during its own events.
    int64_t madeStamp = 0;
};

// User data of a posted request.
struct AsyncEventData {
    int32_t map;
    int32_t subtype;
    int32_t buffer;   // -1: none
};

// The list head (null when empty) and the id of the next request (never reset).
extern HTTP_REQ_CONTEXT* g_pHttpHead;
extern int32_t g_HttpRequestCount;
// The creation-stamp counter of requests, guarded by "HttpMutex" like the list.
extern int64_t g_AsyncRequestStamp;

// "HttpMutex", made once when the program starts.
void HttpMutex_Lock();
void HttpMutex_Unlock();
struct HttpMutexHold {
    HttpMutexHold() { HttpMutex_Lock(); }
    ~HttpMutexHold() { HttpMutex_Unlock(); }
    HttpMutexHold(const HttpMutexHold&) = delete;
    HttpMutexHold& operator=(const HttpMutexHold&) = delete;
};

// Posts a ready result map as one event of the subtype, at the tail of the list so that
// events keep their posting order. Any thread may post.
void PostAsyncEvent(int32_t map, int32_t subtype);
// The same, with a buffer freed after the event (-1: none).
void PostAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype);
int32_t AsyncEvent_Complete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* request);

// How a posted buffer is freed; installed by the buffer table (null: buffers are left alone).
extern void (*g_AsyncBufferFree)(int32_t index);

// Empties the list at shutdown: every request is freed (its clean-up frees its user data)
// without its completion running, so no event reaches the game.
void AsyncRequest_FreeAll();

// Finds the request of an id on the list (the caller holds "HttpMutex"), or null.
HTTP_REQ_CONTEXT* AsyncRequest_Find(int32_t id);
