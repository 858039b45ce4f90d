// The socket layer on loopback, a server of the table and a client connected to it with the
// handshake, packets answered from the event handler: the round trip of a 16-byte packet
// (µs per trip, median and p99 as counters), the throughput of 64 KiB and 1 MiB packets
// (MB/s), reliable datagrams through a wire that loses 5% (MB/s and resends per datagram),
// and one frame step with 63 idle clients of a raw server.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "net/net_events.h"
#include "net/reliable_udp.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_table.h"

namespace {

// Binds a throwaway loopback socket of the given type, reads back the port it was given and closes
// it. TCP and UDP ports are separate spaces, so type must match the socket that will use the
// number. Nothing holds the port after the return.
int FreePort(int type)
{
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // sin_port is still zero here, which makes the system choose an unused port.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// Looks up key in the event's map and reads its value as a real, without checking its kind. A
// missing map or key gives -1.
double MapReal(int32_t map, const char* key)
{
    CDS_Map* m = DsMap_Get(map);
    ScriptValue k;
    InitValueString(&k, key);
    const CDS_MapEntry* e = m != nullptr ? m->Find(k) : nullptr;
    ReleaseValue(k);
    return e != nullptr ? e->value.real : -1;
}

// What the handler does: data at the server's client is sent back; everything is counted.
struct Echo {
    // Set by the type 1 event; while it is -1, OnEvent counts data for any real socket id as
    // arriving at the client.
    int32_t serverClient = -1;
    int64_t arrivedAtClient = 0;
    int64_t arrivedAtServer = 0;
    int64_t bytes = 0;
    // Off for one-way measurements, where a reply would add traffic.
    bool echo = true;
};
Echo s_echo;

// Handles type 1, which names the server's side of a new connection, and type 3, which carries
// data; other types are ignored. The benchmarks wait on the counters it raises.
void OnEvent(int32_t map, bool)
{
    const int type = int(MapReal(map, "type"));
    if (type == 1) {
        s_echo.serverClient = int32_t(MapReal(map, "socket"));
        return;
    }
    if (type != 3)
        return;
    const int32_t id = int32_t(MapReal(map, "id"));
    const int32_t size = int32_t(MapReal(map, "size"));
    s_echo.bytes += size;
    if (id == s_echo.serverClient) {
        ++s_echo.arrivedAtServer;
        if (s_echo.echo) {
            IBuffer* b = Buffer_Get(int32_t(MapReal(map, "buffer")));
            // The reply leaves through the socket the packet arrived on, from inside the event
            // dispatch.
            g_SocketTable[id].socket->SendPacket(b->data, size);
        }
    } else {
        ++s_echo.arrivedAtClient;
    }
}

// A server of the table and a client that has logged in to it -> the client's entry.
int32_t Connected(bool raw = false)
{
    Network_Shutdown();
    // The handler must be in place before the client connects, or the type 1 event would not set
    // serverClient.
    g_NetEventLink.dispatch = OnEvent;
    // Drops the last benchmark's socket id and counts, and turns echo back on.
    s_echo = Echo{};
    const int port = FreePort(SOCK_STREAM);
    const int32_t index = Network_AllocSocketSlot();
    auto* server = new qnServer(raw);
    server->Start(kSocketTcp, port, 63, false);
    g_SocketTable[index].server = server;
    server->SetSocketId(index);
    const int32_t client = Network_AllocSocketSlot();
    auto* socket = new qnSocket(kSocketTcp);
    socket->socketId = client;
    socket->AllocReceiveBuffer(kScriptReceiveBuffer);
    g_SocketTable[client].socket = socket;
    socket->ConnectBlocking("127.0.0.1", port);
    return client;
}

// Sends one packet at a time and ticks until its echo is counted. Network_Tick drives both ends,
// so a trip covers the server's handling as well as the client's.
void BM_RoundTrip16(benchmark::State& state)
{
    const int32_t client = Connected();
    qnSocket* socket = g_SocketTable[client].socket;
    const uint8_t payload[16] = {};
    std::vector<double> trips;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int64_t before = s_echo.arrivedAtClient;
        socket->SendPacket(payload, 16);
        while (s_echo.arrivedAtClient == before)
            Network_Tick();
        trips.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(trips.begin(), trips.end());
    if (!trips.empty()) {
        state.counters["median_us"] = trips[trips.size() / 2];
        // With 200 trips the median is at index 100 and the p99 at index 198; with one trip both
        // are at index 0.
        state.counters["p99_us"] = trips[std::min(trips.size() - 1, trips.size() * 99 / 100)];
    }
    Network_Shutdown();
}
BENCHMARK(BM_RoundTrip16);

void BM_PacketThroughput(benchmark::State& state)
{
    const int32_t client = Connected();
    // Must follow Connected, which resets s_echo.
    s_echo.echo = false;
    qnSocket* socket = g_SocketTable[client].socket;
    const std::vector<uint8_t> payload(size_t(state.range(0)), 7);
    for (auto _ : state) {
        const int64_t before = s_echo.arrivedAtServer;
        socket->SendPacket(payload.data(), int32_t(payload.size()));
        while (s_echo.arrivedAtServer == before) {
            // A large packet may not leave in one send, so flushing alternates with the ticks that
            // let the server read.
            socket->FlushSendQueue();
            Network_Tick();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    Network_Shutdown();
}
BENCHMARK(BM_PacketThroughput)->Arg(64 << 10)->Arg(1 << 20);

// Datagrams out through a wire that loses one in twenty.
std::mt19937 s_random(1);
// First sends and resends together, including those the wire then drops.
int64_t s_reliableSent = 0;

int32_t LossyWire(int32_t fd, const uint8_t* bytes, int32_t length, const sockaddr* to, socklen_t toLength)
{
    // The length test keeps the read of byte 4 inside the datagram.
    if (length > 4 && bytes[4] == 1)
        ++s_reliableSent;
    // A dropped datagram is reported as fully sent, so only the missing acknowledgement reveals
    // the loss. Acknowledgements passing through here can be lost too.
    if (s_random() % 20 == 0)
        return length;
    return int32_t(sendto(fd, bytes, size_t(length), MSG_DONTWAIT, to, toLength));
}

int32_t DatagramEntry(int port)
{
    const int32_t index = Network_AllocSocketSlot();
    auto* s = new qnSocket(kSocketUdp);
    s->socketId = index;
    s->reliable = true;
    s->AllocReceiveBuffer(kScriptReceiveBuffer);
    s->CreateDescriptor();
    s->BindAny(port);
    g_SocketTable[index].socket = s;
    return index;
}

void BM_ReliableUnderLoss(benchmark::State& state)
{
    Network_Shutdown();
    g_NetEventLink.dispatch = OnEvent;
    s_echo = Echo{};
    s_reliableSent = 0;
    g_NetDatagramHook.send = LossyWire;
    // Acknowledgements go out well within the resend time, as with the layer's own settings.
    Rely_SetOption("resend_time", "0.02");
    Rely_SetOption("ack_send_time", "0.002");
    const int portA = FreePort(SOCK_DGRAM), portB = FreePort(SOCK_DGRAM);
    // Only the first entry's index is needed, to send from; the second is reached by its port.
    const int32_t a = DatagramEntry(portA);
    DatagramEntry(portB);
    constexpr int32_t kSize = 1024, kBatch = 64;
    const int32_t buffer = Buffer_Create(kSize, eBuffer_Fixed, 1);
    int64_t datagrams = 0;
    for (auto _ : state) {
        // No server is started here, so arrivals are counted on the client side of s_echo.
        const int64_t target = s_echo.arrivedAtClient + kBatch;
        for (int i = 0; i < kBatch; ++i)
            Rely_SendReliable(a, "127.0.0.1", portB, buffer, kSize);
        datagrams += kBatch;
        // The whole batch must arrive, so the time includes resending what was lost.
        while (s_echo.arrivedAtClient < target)
            Network_Tick();
    }
    state.SetBytesProcessed(datagrams * kSize);
    // For example, 672 counted sends for 640 datagrams give 32 / 640 = 0.05.
    state.counters["resends_per_datagram"] = datagrams > 0 ? double(s_reliableSent - datagrams) / double(datagrams) : 0;
    Buffer_Free(buffer);
    // The hook and both options are global and would otherwise carry over into later benchmarks.
    g_NetDatagramHook.send = nullptr;
    Rely_SetOption("resend_time", "3");
    Rely_SetOption("ack_send_time", "1");
    Network_Shutdown();
}
BENCHMARK(BM_ReliableUnderLoss);

// The clients are plain sockets outside the socket table that send nothing, so the timed tick
// measures the cost of looking after idle connections.
void BM_FrameStepIdleClients(benchmark::State& state)
{
    Network_Shutdown();
    g_NetEventLink.dispatch = OnEvent;
    const int port = FreePort(SOCK_STREAM);
    const int32_t index = Network_AllocSocketSlot();
    auto* server = new qnServer(true);
    server->Start(kSocketTcp, port, 63, false);
    g_SocketTable[index].server = server;
    server->SetSocketId(index);
    std::vector<int> fds;
    for (int i = 0; i < 63; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port));
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fds.push_back(fd);
        // Ticking after each connect lets the server take connections as they come instead of
        // letting them pile up.
        Network_Tick();
    }
    for (int i = 0; i < 10; ++i)
        Network_Tick();
    // Shows how many connections the server really holds, as the connect results are not checked.
    state.counters["clients"] = server->clientCount;
    for (auto _ : state)
        Network_Tick();
    Network_Shutdown();
    for (int fd : fds)
        close(fd);
}
BENCHMARK(BM_FrameStepIdleClients)->Unit(benchmark::kMicrosecond);

}  // namespace
