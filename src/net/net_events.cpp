// The three posters of network events and their one map.
#include "net/net_events.h"

#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "world/events/async_dispatch.h"
#include "world/events/event_pass.h"
#include "world/events/instance_walk.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"

namespace {

int32_t s_eventMap = -1;
uint32_t s_eventMapSerial = 0;   // which map the index named when the events made it

// A network event goes to every instance of the objects that have it, one made by such an
// event included when it lands further on in its object's list; the walk ends whatever the
// events make (instance_walk.h).
struct NetWalk {
    InstanceWalk walk;
    bool direct;
};

void VisitInstance(CInstance* instance, void* data)
{
    auto* w = static_cast<NetWalk*>(data);
    w->walk.Visit(instance, [&] {
        if (w->direct)
            PerformEventDirect(instance, instance, instance->i_objindex, kEventOther, kNetworkEventSubtype);
        else
            PerformInstanceEvent(instance, instance, kEventOther, kNetworkEventSubtype);
    });
}

void DispatchToObjects(int32_t, bool direct)
{
    NetWalk w{{}, direct};
    EventPass_WalkObjects(kEventOther, kNetworkEventSubtype, VisitInstance, &w);
}

// The map emptied, or made anew when there is none. A handler may have destroyed it and the
// game made a map of its own at the freed index: that one is the game's, never emptied here.
int32_t FreshMap()
{
    DsMutexHold hold;
    const CDS_Map* map = s_eventMap >= 0 ? DsMap_Get(s_eventMap) : nullptr;
    if (map != nullptr && map->serial == s_eventMapSerial) {
        DsMap_Clear(s_eventMap);
        return s_eventMap;
    }
    s_eventMap = DsMap_CreateOrEnd();
    map = DsMap_Get(s_eventMap);
    s_eventMapSerial = map != nullptr ? map->serial : 0;
    return s_eventMap;
}

void Dispatch(int32_t map, bool direct)
{
    const int32_t saved = g_AsyncLoad;
    g_AsyncLoad = map;
    g_NetEventLink.dispatch(map, direct);
    g_AsyncLoad = saved >= 0 ? saved : -1;
}

// "ip" and "port" of an entry: its socket's, or its server's listening socket's.
void AddAddress(int32_t map, int32_t socketId)
{
    const qnSocket* socket = Network_EntrySocket(socketId);
    DsMap_AddStringOrEnd(map, "ip", socket != nullptr ? socket->address : "");
    DsMap_AddRealOrEnd(map, "port", socket != nullptr ? socket->port : 0);
}

}  // namespace

NetEventLink g_NetEventLink = {DispatchToObjects};

void Network_PostConnectEvent(int32_t serverId, int32_t clientId, int32_t port, int32_t otherPort,
                              const char* address, bool connected)
{
    const int32_t map = FreshMap();
    DsMap_AddRealOrEnd(map, "type", connected ? 1 : 2);
    DsMap_AddRealOrEnd(map, "id", serverId);
    DsMap_AddRealOrEnd(map, "socket", clientId);
    DsMap_AddRealOrEnd(map, "port", port);
    DsMap_AddRealOrEnd(map, "other_port", otherPort);
    DsMap_AddStringOrEnd(map, "ip", address != nullptr ? address : "");
    Dispatch(map, false);
}

void Network_PostConnectResult(int32_t socketId, bool succeeded)
{
    const int32_t map = FreshMap();
    DsMap_AddRealOrEnd(map, "type", 4);
    DsMap_AddRealOrEnd(map, "socket", socketId);
    DsMap_AddRealOrEnd(map, "id", socketId);
    DsMap_AddRealOrEnd(map, "succeeded", succeeded ? 1 : 0);
    AddAddress(map, socketId);
    Dispatch(map, false);
}

void Network_PostDataEvent(int32_t socketId, int32_t bufferIndex, int32_t size)
{
    const int32_t map = FreshMap();
    DsMap_AddRealOrEnd(map, "type", 3);
    DsMap_AddRealOrEnd(map, "id", socketId);
    DsMap_AddRealOrEnd(map, "buffer", bufferIndex);
    DsMap_AddRealOrEnd(map, "size", size);
    AddAddress(map, socketId);
    Dispatch(map, true);
}

int32_t Network_EventMap() { return s_eventMap; }

void Network_ForgetEventMap() { s_eventMap = -1; }
