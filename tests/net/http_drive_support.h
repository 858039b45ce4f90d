// Driving HTTP requests in tests without the game loop: the per-frame step until a request is
// complete (bounded in time), and its completion run as the asynchronous phase would, with the
// result map and the response-header map read back as texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class HTTP_REQ_CONTEXT;

struct HttpEvent {
    int32_t subtype = -1;
    std::map<std::string, std::string> values;    // reals as "%g", texts as they are
    std::map<std::string, std::string> headers;   // the "response_headers" map
};

// The map's keys and values as texts (empty for a map index naming no map).
std::map<std::string, std::string> MapTexts(int32_t map);

// Calls HTTP_Tick until the request is complete; false after the time limit.
bool TickUntilComplete(const HTTP_REQ_CONTEXT* request, int seconds = 90);

// Unlinks the complete request, runs its completion and clean-up, and deletes it.
HttpEvent FinishRequest(HTTP_REQ_CONTEXT* request);

// Both for the request of an id made by a built-in; an event of subtype -1 when there is none
// or it did not complete.
HttpEvent RunRequest(int32_t id);
