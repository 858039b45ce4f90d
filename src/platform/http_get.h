// Web requests for image downloads. This build has no networking yet: a request is accepted,
// named on the debug output, and completes at the next asynchronous phase as refused (HTTP
// status 0, nothing received), so callers see their completion run with no data. The
// networking layer replaces this with real transfers behind the same call.
#pragma once

#include <cstdint>

#include "platform/async_request.h"

// Starts a GET of the URL; complete and cleanup run as for any request, with userData.
// The tag names the kind of caller (5 sprites, 7 backgrounds). Answers the request.
HTTP_REQ_CONTEXT* HTTP_Get(const char* url, int32_t tag, AsyncCompleteFn complete, AsyncRequestFn cleanup,
                           void* userData);
