// The request stand-in used until networking exists: every GET is refused.
#include "platform/http_get.h"

#include "core/console.h"

HTTP_REQ_CONTEXT* HTTP_Get(const char* url, int32_t tag, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                           void* userData)
{
    DebugConsole->Output("HTTP_Get: no network available, request for %s refused\n", url ? url : "");
    HttpMutexHold http;   // complete before the dispatcher can see it
    auto* r = new HTTP_REQ_CONTEXT(url, 0, complete, cleanup, userData, true);
    r->reserved = tag;
    r->httpStatus = 0;
    r->received = 0;
    r->SetState(kRequestComplete);
    return r;
}
