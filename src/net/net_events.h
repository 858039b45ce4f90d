// The network events: connect (1), disconnect (2), data (3) and connect result (4), each
// performed at once as other event 68 on every instance of every object with a handler, with
// the one network event map as async_load. The map is made on the first event, emptied
// before each later one, and forgotten when the data structures are freed at a run's end.
#pragma once

#include <cstdint>

constexpr int32_t kNetworkEventSubtype = 68;

void Network_PostConnectEvent(int32_t serverId, int32_t clientId, int32_t port, int32_t otherPort,
                              const char* address, bool connected);
void Network_PostConnectResult(int32_t socketId, bool succeeded);
void Network_PostDataEvent(int32_t socketId, int32_t bufferIndex, int32_t size);

// How a filled map reaches the game; tests replace it to look at every event's map.
struct NetEventLink {
    // direct: without the pending-room filter (data events).
    void (*dispatch)(int32_t map, bool direct);
};
extern NetEventLink g_NetEventLink;

// The map's index, -1 before the first event.
int32_t Network_EventMap();
// Chained into the data structures' forgetting of event maps.
void Network_ForgetEventMap();
