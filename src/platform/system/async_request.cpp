// The request base, the request list and the posted events.
#include "platform/system/async_request.h"

#include "core/memory/memory.h"
#include "core/system/mutex.h"
#include "platform/system/async_maps.h"
#include "script/value.h"

#include <cstring>
#include <string>

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
int32_t g_HttpRequestCount = 0;
int64_t g_AsyncRequestStamp = 0;
void (*g_AsyncBufferFree)(int32_t index) = nullptr;
AsyncMapLink g_AsyncMapLink = {};

namespace {

// Made during static initialisation, before any thread can want it.
CMutex s_httpMutex("HttpMutex");

}  // namespace

void HttpMutex_Lock() { s_httpMutex.Lock(); }
void HttpMutex_Unlock() { s_httpMutex.Unlock(); }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url_, int32_t size, AsyncCompleteFn complete_,
                                   AsyncRequestFn cleanup_, void* userData_, bool append)
{
    HttpMutexHold http;
    AsyncMapHold maps;
    if (size > 0) {
        data = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(size)));
        // A buffer refused for want of memory leaves the request without one, failed before
        // it starts: its owner completes it as a failed transfer.
        if (data)
            std::memset(data, 0xFF, size_t(size));
        else
            transferFailed = true;
    }
    dataSize = data ? size : 0;
    if (append && g_pHttpHead) {
        HTTP_REQ_CONTEXT* last = g_pHttpHead;
        while (last->next)
            last = last->next;
        last->next = this;
    } else {
        next = g_pHttpHead;
        g_pHttpHead = this;
    }
    complete = complete_;
    cleanup = cleanup_;
    userData = userData_;
    url = DuplicateStringOrNull(url_);
    if (url_ && !url)
        transferFailed = true;
    id = g_HttpRequestCount++;
    madeStamp = g_AsyncRequestStamp;
    resultMap = g_AsyncMapLink.create ? g_AsyncMapLink.create() : -1;
    // The response-headers map refused for want of memory fails the request before it starts,
    // as a refused buffer does: its event then says "status" -1 rather than naming no map.
    if (g_AsyncMapLink.create && resultMap == -1)
        transferFailed = true;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    HttpMutexHold http;
    MEMORY_FREE(data);
    data = nullptr;
    MEMORY_FREE(url);
    url = nullptr;
    if (resultMap != -1) {
        if (g_AsyncMapLink.destroy) g_AsyncMapLink.destroy(resultMap);
        resultMap = -1;
    }
}

void HTTP_REQ_CONTEXT::SetResponseHeaders(const char* text)
{
    if (!text)
        return;
    if (resultMap == -1 || !g_AsyncMapLink.addText)
        return;
    AsyncMapHold maps;
    const char* p = text;
    while (*p) {
        while (*p == '\r' || *p == '\n')
            ++p;
        const char* end = p;
        while (*end && *end != '\r' && *end != '\n')
            ++end;
        const std::string token(p, size_t(end - p));
        const size_t colon = token.find(": ");
        // A header refused for want of memory fails the request: its map is never short of one.
        if (colon != std::string::npos &&
            !g_AsyncMapLink.addText(resultMap, token.substr(0, colon).c_str(), token.c_str() + colon + 2))
            transferFailed = true;
        p = end;
    }
}

HTTP_REQ_CONTEXT* AsyncRequest_Find(int32_t id)
{
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next)
        if (r->id == id)
            return r;
    return nullptr;
}

int32_t AsyncEvent_Complete(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncLoad)
{
    const auto* d = static_cast<const AsyncEventData*>(userData);
    *asyncLoad = d->map;
    return d->subtype;
}

void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* request)
{
    auto* d = static_cast<AsyncEventData*>(request->userData);
    if (!d)
        return;
    if (g_AsyncMapLink.destroy) g_AsyncMapLink.destroy(d->map);   // nothing when the dispatch already destroyed it
    if (d->buffer >= 0 && g_AsyncBufferFree)
        g_AsyncBufferFree(d->buffer);
    delete d;
    request->userData = nullptr;
}

void PostAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype)
{
    auto* d = new AsyncEventData{map, subtype, buffer};
    HttpMutexHold http;   // complete before the dispatcher can see it
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_Complete, AsyncEvent_Cleanup, d, true);
    r->SetState(kRequestComplete);
}

void PostAsyncEvent(int32_t map, int32_t subtype) { PostAsyncEventWithBuffer(map, -1, subtype); }

void AsyncRequest_FreeAll()
{
    HTTP_REQ_CONTEXT* r;
    {
        HttpMutexHold http;
        r = g_pHttpHead;
        g_pHttpHead = nullptr;
    }
    while (r) {
        HTTP_REQ_CONTEXT* next = r->next;
        if (r->cleanup)
            r->cleanup(r);
        delete r;
        r = next;
    }
}
