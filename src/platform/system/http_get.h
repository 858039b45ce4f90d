// The link through which the image loaders start web downloads. The transfers themselves
// belong to the networking layer, which sits above the loaders: it fills the link when it is
// installed at start-up, so the loaders never name its functions.
#pragma once

#include <cstdint>

#include "platform/system/async_request.h"

struct HttpGetLink {
    // Starts a GET of the URL, or leaves it waiting while another transfer runs; complete and
    // cleanup run as for any request, with userData. The tag names the kind of caller (5
    // sprites, 7 backgrounds) and is not used. Answers the request.
    HTTP_REQ_CONTEXT* (*get)(const char* url, int32_t tag, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                             void* userData);
    // Switches the layer's messages on or off.
    void (*traceEnabled)(bool on);
};
extern HttpGetLink g_HttpGetLink;

// Turns the layer's messages on (once a game asked for HTTP they stay on) and starts the GET
// through the link. Null when no networking layer is installed: nothing was started, and the
// caller still owns userData.
HTTP_REQ_CONTEXT* HttpGetLink_Start(const char* url, int32_t tag, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                                    void* userData);
