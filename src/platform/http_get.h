// Web requests for image downloads and the HTTP layer's message switch. The transfers
// themselves belong to the networking layer (net/http_request.h), which defines these calls;
// the image loaders reach them through this header.
#pragma once

#include <cstdint>

#include "platform/async_request.h"

// Starts a GET of the URL, or leaves it waiting while another transfer runs; complete and
// cleanup run as for any request, with userData. The tag names the kind of caller (5
// sprites, 7 backgrounds) and is not used. Answers the request.
HTTP_REQ_CONTEXT* HTTP_Get(const char* url, int32_t tag, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                           void* userData);

// Switches the layer's messages ("Error starting http request", "Growing http buffer to %d
// bytes") on or off; off when the program starts. Once a game asked for HTTP it stays on.
void HTTP_TraceEnabled(bool on = true);
