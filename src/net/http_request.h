// HTTP and HTTPS requests over libcurl: a request on the global request list that one
// libcurl multi handle transfers, one at a time, the oldest waiting request next. The
// per-frame step drives the running transfer and marks it complete; the asynchronous phase
// then runs its completion and destroys it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system/async_request.h"
#include "platform/system/http_get.h"

struct curl_slist;

// Response buffer of every request made here.
constexpr int32_t kHttpBufferSize = 131072;
// The most a response body may hold: one byte past it stays free for the terminating zero.
constexpr int32_t kHttpMaxReceived = INT32_MAX - 1;

class HTTP_REQ_CONTEXT_LINUX : public HTTP_REQ_CONTEXT {
public:
    // Links the request (at the head of the list) with a response buffer of at least size
    // bytes. headers: "Name: value" lines ended by "\r\n" (cut in place; null: none). body:
    // bodyLength bytes (negative: up to its zero; null: none), kept at the start of the
    // response buffer, which is made large enough to hold it whole.
    HTTP_REQ_CONTEXT_LINUX(const char* url, const char* method, char* headers, int32_t size,
                           AsyncCompleteFn complete, AsyncRequestFn cleanup, void* userData, const char* body,
                           int32_t bodyLength);
    // Detaches and cleans up a transfer still running and stops being the active request.
    ~HTTP_REQ_CONTEXT_LINUX() override;

    char* method = nullptr;
    char* responseHeaders = nullptr;   // NUL-terminated; null until a header line arrives
    int32_t responseHeaderLength = 0;
    int32_t responseHeaderCapacity = 0;
    curl_slist* headerList = nullptr;
    int32_t bodyLength = 0;
    void* easy = nullptr;              // the libcurl easy handle while the transfer runs
    bool overflow = false;             // the body outgrew what a request can hold
};

// The three ways of making a request; each starts it when no transfer runs, else leaves it
// waiting (8 with a body, 9 without); one whose buffer memory was refused is complete at
// once, failed. bodyLength: negative for the text's own length.
HTTP_REQ_CONTEXT* HTTP_Post(const char* url, const char* body, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                            void* userData);
HTTP_REQ_CONTEXT* HTTP_Request(const char* url, const char* method, char* headers, const char* body,
                               AsyncCompleteFn complete, AsyncRequestFn cleanup, void* userData,
                               int32_t bodyLength);

// Starts the request's transfer; when no multi handle can be made it is complete at once
// with HTTP status 0 and marked failed. False in that case.
bool HTTP_StartRequest(HTTP_REQ_CONTEXT_LINUX* request);

// The per-frame step: drives the running transfer once; when it ended, completes it and
// starts the oldest waiting request.
void HTTP_Tick();

// The libcurl write callbacks: body bytes go after those received (the buffer grows), header
// bytes are appended to the header text. Both answer the bytes taken; fewer ends the
// transfer as failed.
size_t HTTP_WriteBody(char* bytes, size_t size, size_t count, void* request);
size_t HTTP_WriteHeader(char* bytes, size_t size, size_t count, void* request);

// The completion of a transfer: the response code (0 without a response) and libcurl's
// result code (0 success) become the request's HTTP status and failed flag, the header text
// fills its header map, and it is complete (7).
void HTTP_FinishTransfer(HTTP_REQ_CONTEXT_LINUX* request, long responseCode, int resultCode);

// Takes a request off the list without running its completion (measurements, fuzzing and
// tests that complete requests themselves); Discard also deletes it.
void HTTP_Unlink(HTTP_REQ_CONTEXT* request);
void HTTP_Discard(HTTP_REQ_CONTEXT* request);

// The request whose transfer runs, or null.
HTTP_REQ_CONTEXT_LINUX* HTTP_ActiveRequest();

// At program end: detaches the running transfer and cleans up the library; the next request
// starts it again.
void HTTP_Shutdown();

// The size a response buffer of the capacity grows to when incoming bytes after those
// received would reach its end: at least received + incoming + 131,072 and at least double,
// so that a large body is copied a bounded number of times. Capped at INT32_MAX.
int32_t HttpGrowth_NewSize(int32_t capacity, int32_t received, int32_t incoming);
// Bytes copied by buffer growth since the program started (for measurements).
extern int64_t g_HttpGrowthBytesCopied;

// A transfer that receives no byte for this many seconds fails (60; a value below 1 restores
// it). Transfers started later take the new value.
void HTTP_SetStallSeconds(long seconds);

// Starts a GET of the URL, or leaves it waiting while another transfer runs; complete and
// cleanup run as for any request, with userData. The tag names the kind of caller (5
// sprites, 7 backgrounds) and is not used. Answers the request.
HTTP_REQ_CONTEXT* HTTP_Get(const char* url, int32_t tag, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                           void* userData);

// Switches the layer's messages ("Error starting http request", "Growing http buffer to %d
// bytes") on or off; off when the program starts. Once a game asked for HTTP it stays on.
void HTTP_TraceEnabled(bool on = true);

// Makes the asynchronous phase call HTTP_Tick, the end of a run call HTTP_Shutdown and the
// image loaders' downloads go through HTTP_Get.
void HTTP_Install();

// Whether the messages are on (HTTP_TraceEnabled).
bool HTTP_TraceIsOn();
