// The image loaders' link to the networking layer's downloads.
#include "platform/system/http_get.h"

HttpGetLink g_HttpGetLink = {};

HTTP_REQ_CONTEXT* HttpGetLink_Start(const char* url, int32_t tag, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                                    void* userData)
{
    if (!g_HttpGetLink.get)
        return nullptr;
    if (g_HttpGetLink.traceEnabled)
        g_HttpGetLink.traceEnabled(true);
    return g_HttpGetLink.get(url, tag, complete, cleanup, userData);
}
