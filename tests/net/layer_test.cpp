// The layer beyond the common paths: the trace dump, IPv6 mode on ::1, servers whose
// descriptors lie above 1024, and loads of many connections with numbered packets.
#include "net/net_support.h"

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/system/console.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_table.h"

namespace {

using NetLayer = NetTest;

TEST_F(NetLayer, TheTraceDumpOfTwentyBytesIsTwoLines)
{
    // Sixteen bytes fill a dump line, so the last four go on a second one at offset 0x10. The
    // final '!' (0x21) is expected as a dot in the text column, just like the real '.' (0x2e)
    // before it.
    const std::string bytes = "0123456789abcdefXY.!";
    testing::internal::CaptureStdout();
    Network_HexDump(DebugConsole, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "00000000 ::  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66\t 0 1 2 3 4 5 6 7 8 9 a b c d e f\n"
              "00000010 ::  58 59 2e 21\t X Y . .\n");
}

TEST_F(NetLayer, NetworkDebugDumpsWhatIsSentAndReceived)
{
    const int port = FreePort();
    // The datagram socket is created on the same port it sends to below, so one socket stands at
    // both ends of the traffic.
    const int a = int(Real("network_create_socket_ext", {R(1), R(port)}));
    const int buffer = MakeBuffer("trace me");
    g_NetLayer.trace = true;
    testing::internal::CaptureStdout();
    Real("network_send_udp_raw", {R(a), S("127.0.0.1"), R(port), R(buffer), R(8)});
    const bool came = TickUntil([&] { return !events.empty(); });
    // The capture is ended and the trace switched off before the first ASSERT, because a failed
    // ASSERT leaves the function at once and the flag would stay set for later tests.
    const std::string out = testing::internal::GetCapturedStdout();
    g_NetLayer.trace = false;
    ASSERT_TRUE(came);
    EXPECT_NE(out.find("RCV : 00000000 ::  74 72 61 63 65 20 6d 65\t t r a c e . m e\n"), std::string::npos) << out;
}

bool HasIPv6Loopback()
{
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a = {};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    // The port is left at zero, so the kernel picks a free one and a busy port cannot be mistaken
    // for missing IPv6. A failed socket call skips the bind.
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// An entry holding a started server in IPv6 mode.
int IPv6Server(int port)
{
    const int index = Network_AllocSocketSlot();
    auto* server = new qnServer(false);
    // The mode is set before Start, just as the datagram helper sets it before CreateDescriptor:
    // the address family of a descriptor is fixed when it is made.
    server->ipv6 = true;
    if (server->Start(kSocketTcp, port, 10, false) != 0) {
        // The table does not point at the server yet, so it is deleted here, and the allocated
        // slot is reset to an empty entry. The caller's ASSERT_GE catches the -1.
        delete server;
        g_SocketTable[index] = SocketTableEntry{};
        return -1;
    }
    g_SocketTable[index].server = server;
    server->SetSocketId(index);
    return index;
}

// An entry holding an IPv6 datagram socket bound to the port.
int IPv6Datagrams(int port)
{
    const int index = Network_AllocSocketSlot();
    auto* s = new qnSocket(kSocketUdp);
    s->ipv6 = true;
    s->socketId = index;
    s->AllocReceiveBuffer(kScriptReceiveBuffer);
    g_SocketTable[index].socket = s;
    s->CreateDescriptor();
    // EXPECT and not ASSERT, since a fatal assertion does a plain return and does not compile in a
    // function that returns a value.
    EXPECT_EQ(s->BindAny(port), 0);
    return index;
}

TEST_F(NetLayer, IPv6ModeAcceptsHandshakesAndSendsDatagramsOnLoopback)
{
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    const int port = FreePort();
    const int server = IPv6Server(port);
    ASSERT_GE(server, 0);
    for (const char* host : {"::1", "127.0.0.1"}) {
        const int c = int(Real("network_create_socket", {R(0)}));
        // The built-in makes the socket in its default mode, so the flag is switched on the entry
        // directly, before the connect.
        g_SocketTable[c].socket->ipv6 = true;
        EXPECT_EQ(Real("network_connect", {R(c), S(host), R(port)}), 0) << host;
    }
    // No tick is needed here: SetUp turns non-blocking connects off, and both connect events are
    // expected to be recorded by the time the calls return. Their order is that of the host list.
    ASSERT_EQ(EventsOfType(1).size(), 2u);
    EXPECT_EQ(EventsOfType(1)[0].ip, "::1");
    EXPECT_EQ(EventsOfType(1)[1].ip, "::ffff:127.0.0.1");   // an IPv4 host, mapped
    EXPECT_EQ(EventsOfType(1)[0].id, server);

    const int portA = FreePort(), portB = FreePort();
    const int a = IPv6Datagrams(portA), b = IPv6Datagrams(portB);
    const std::string bytes = "over six";
    qnSocket* sa = g_SocketTable[a].socket;
    // The result counts the frame header too: 12 + 8 = 20. The event below carries the 8 payload
    // bytes alone, with the receiving socket as its id and the sender's port.
    EXPECT_EQ(sa->SendTo("::1", portB, reinterpret_cast<const uint8_t*>(bytes.data()), 8, true), 20);
    ASSERT_TRUE(TickUntil([&] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3)[0].id, b);
    EXPECT_EQ(EventsOfType(3)[0].bytes, bytes);
    EXPECT_EQ(EventsOfType(3)[0].ip, "::1");
    EXPECT_EQ(EventsOfType(3)[0].port, portA);
}

TEST_F(NetLayer, ServerDescriptorsAbove1024)
{
    rlimit saved = {};
    getrlimit(RLIMIT_NOFILE, &saved);
    // The fillers push the numbers up to about 1100, and the server, its client and the test's own
    // sockets need some room above that.
    if (saved.rlim_max < 1200)
        GTEST_SKIP() << "the descriptor limit cannot be raised above 1200";
    rlimit raised = saved;
    // An unprivileged process may raise its soft limit up to the hard one and no further. A hard
    // limit of 2000 gives 2000, one of 100000 gives 4096.
    raised.rlim_cur = saved.rlim_max < 4096 ? saved.rlim_max : 4096;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<int> fillers;
    // open returns the lowest free number, so the loop packs the table from below, and descriptors
    // made later come out above 1024, where select's fd_set ends under glibc.
    for (int fd = open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0 && fd < 1100; fd = open("/dev/null", O_RDONLY | O_CLOEXEC))
        fillers.push_back(fd);
    const int port = FreePort();
    const int server = int(Real("network_create_server", {R(0), R(port), R(8)}));
    ASSERT_GE(server, 0);
    EXPECT_GT(g_SocketTable[server].server->listener->descriptor, 1024);
    const int c = int(Real("network_create_socket", {R(0)}));
    EXPECT_EQ(Real("network_connect", {R(c), S("127.0.0.1"), R(port)}), 0);
    ASSERT_EQ(EventsOfType(1).size(), 1u);
    const int buffer = MakeBuffer("high");
    EXPECT_EQ(Real("network_send_packet", {R(c), R(buffer), R(4)}), 16);
    ASSERT_TRUE(TickUntil([&] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3)[0].bytes, "high");
    // A packet from a server's client carries as its id the entry that the connect event gave in
    // its socket field.
    EXPECT_EQ(EventsOfType(3)[0].id, EventsOfType(1)[0].socket);
    // TearDown shuts the layer down as well, but here it happens while the raised limit is still
    // in force.
    Network_Shutdown();
    for (int fd : fillers)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

std::string Numbered(uint32_t number, size_t size, unsigned seed)
{
    // The number overwrites the first four bytes of the pattern, so a payload is size + 4 bytes
    // long and never empty: size 0 gives just the number.
    std::string payload = Pattern(size + 4, seed);
    WriteU32LE(reinterpret_cast<uint8_t*>(payload.data()), number);
    return payload;
}

// An echo server on its own thread: every byte back to where it came from.
struct EchoServer {
    int listener = -1;
    int port = 0;
    // Atomic because the destructor sets it on the test's thread while Run reads it on the other.
    std::atomic<bool> stop{false};
    std::thread thread;

    EchoServer()
    {
        listener = ListenLoopback(&port, 256);
        // The thread starts last, once the listener and port that Run and the test rely on are
        // set.
        thread = std::thread([this] { Run(); });
    }
    ~EchoServer()
    {
        // Run sees the flag after at most one 5 ms poll and the pass that follows. The listener is
        // closed after the join, as Run polls it until then.
        stop = true;
        thread.join();
        close(listener);
    }
    void Run()
    {
        // Entry 0 stays the listener, and accepted connections are appended behind it and kept
        // until the thread ends.
        std::vector<pollfd> fds = {{listener, POLLIN, 0}};
        // Bytes read from each connection and not yet sent back, by descriptor.
        std::map<int, std::string> pending;
        char chunk[65536];
        while (!stop) {
            // POLLOUT is asked for only while something waits to go out. An idle socket is nearly
            // always writable, so asking each time would make poll return at once and the loop
            // spin.
            for (pollfd& p : fds)
                p.events = short(POLLIN | (pending[p.fd].empty() ? 0 : POLLOUT));
            if (poll(fds.data(), fds.size(), 5) <= 0)
                continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                // A copy, not a reference: the push_back below may reallocate the vector in the
                // middle of the pass.
                const pollfd p = fds[i];
                if (p.fd == listener) {
                    if (p.revents & POLLIN) {
                        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                        if (fd >= 0)
                            fds.push_back({fd, POLLIN, 0});
                    }
                    continue;
                }
                if (p.revents & POLLIN) {
                    const ssize_t n = recv(p.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                    if (n > 0)
                        pending[p.fd].append(chunk, size_t(n));
                }
                std::string& out = pending[p.fd];
                if (!out.empty()) {
                    // Tried straight after the read, without waiting for POLLOUT. A full socket
                    // buffer takes part or nothing, and what is left stays pending: of 100 bytes
                    // with 60 sent, 40 wait for the next pass.
                    const ssize_t n = send(p.fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (n > 0)
                        out.erase(0, size_t(n));
                }
            }
        }
        for (size_t i = 1; i < fds.size(); ++i)
            close(fds[i].fd);
    }
};

TEST_F(NetLayer, TwoHundredConnectionsToAnEchoServerLoseNothing)
{
    EchoServer echo;
    constexpr int kConnections = 200, kPackets = 8;
    std::vector<std::unique_ptr<qnSocket>> sockets;
    // A fixed seed, so the packet sizes are the same on each run and a failure can be repeated.
    std::mt19937 random(99);
    std::vector<std::vector<std::string>> sent(kConnections);
    for (int i = 0; i < kConnections; ++i) {
        auto s = std::make_unique<qnSocket>(kSocketTcp);
        // The sockets are not put in the table. The id is a label from which the check below gets
        // the connection back: event id 1003 is connection 3.
        s->socketId = 1000 + i;
        s->AllocReceiveBuffer(kScriptReceiveBuffer);
        ASSERT_EQ(s->Connect("127.0.0.1", echo.port), 0) << i;
        for (int k = 0; k < kPackets; ++k) {
            // Payloads are 4 to 40003 bytes long. With k below 100, the pattern seed differs for
            // each packet: connection 3, packet 5 uses 305.
            sent[size_t(i)].push_back(Numbered(uint32_t(k), random() % 40000, unsigned(i * 100 + k)));
            const std::string& p = sent[size_t(i)].back();
            ASSERT_EQ(s->SendPacket(reinterpret_cast<const uint8_t*>(p.data()), int32_t(p.size())),
                      int32_t(p.size() + 12));
        }
        sockets.push_back(std::move(s));
    }
    const auto done = [&] { return events.size() >= size_t(kConnections * kPackets); };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExpectWithinMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        NetworkBusy busy;
        for (auto& s : sockets) {
            // These sockets are driven by hand instead of by Network_Tick, so each pass has to
            // move both directions: queued packets out, echoed bytes in.
            s->FlushSendQueue();
            s->ReceiveStream(nullptr);
        }
    }
    ASSERT_TRUE(done()) << events.size();
    std::vector<size_t> next(kConnections, 0);
    for (const NetEvent& e : events) {
        const int i = e.id - 1000;
        ASSERT_TRUE(i >= 0 && i < kConnections);
        // With at least 1600 events and no more than 8 allowed for each of 200 connections,
        // passing this check each time means every connection got exactly 8.
        ASSERT_LT(next[size_t(i)], size_t(kPackets));
        // Compared inside EXPECT_TRUE, so a mismatch prints the two numbers and not payloads of up
        // to 40003 bytes.
        EXPECT_TRUE(e.bytes == sent[size_t(i)][next[size_t(i)]]) << "connection " << i << " packet " << next[size_t(i)];
        ++next[size_t(i)];
    }
}

TEST_F(NetLayer, SixtyClientsOfAServerKeepTheirOrder)
{
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", {R(0), R(port), R(60)}), 0);
    constexpr int kClients = 60, kPackets = 10;
    std::vector<int> fds;
    for (int i = 0; i < kClients; ++i) {
        const int fd = ConnectLoopback(port);
        // The server runs on this same thread, so the greeting can come only if the layer is
        // ticked between the reads.
        ASSERT_EQ(ReadExactly(fd, 18, kExpectWithinMs, [] { Network_Tick(); }), HandshakeGreeting()) << i;
        ASSERT_TRUE(WriteAll(fd, HandshakeAnswer()));
        fds.push_back(fd);
    }
    ASSERT_TRUE(TickUntil([&] { return EventsOfType(1).size() == size_t(kClients); }));
    std::map<int, int> clientOfEntry;   // entry -> the test's client, by the client's own port
    for (const NetEvent& e : EventsOfType(1)) {
        for (int i = 0; i < kClients; ++i) {
            sockaddr_in own = {};
            socklen_t length = sizeof own;
            getsockname(fds[size_t(i)], reinterpret_cast<sockaddr*>(&own), &length);
            if (ntohs(own.sin_port) == e.otherPort)
                clientOfEntry[e.socket] = i;
        }
    }
    // A full map shows that each connect event found its own client; a shared entry or an
    // unmatched port would leave it smaller.
    ASSERT_EQ(clientOfEntry.size(), size_t(kClients));
    // Packet by packet across all clients, so the streams interleave. Nothing ticks the server
    // meanwhile, so each client's ten frames, about 22 KB for client 59, must fit in the kernel's
    // buffers or WriteAll would block.
    for (int k = 0; k < kPackets; ++k)
        for (int i = 0; i < kClients; ++i)
            ASSERT_TRUE(WriteAll(fds[size_t(i)], Framed(Numbered(uint32_t(k), size_t(i * 37 + k), unsigned(i)))));
    ASSERT_TRUE(TickUntil([&] { return EventsOfType(3).size() == size_t(kClients * kPackets); }));
    std::map<int, uint32_t> next;
    for (const NetEvent& e : EventsOfType(3)) {
        const int i = clientOfEntry[e.id];
        // The expected number comes from the order of arrival for that entry, so a lost, doubled
        // or swapped packet fails the comparison with the rebuilt payload.
        const uint32_t k = next[e.id]++;
        EXPECT_TRUE(e.bytes == Numbered(k, size_t(i * 37 + int(k)), unsigned(i))) << "client " << i << " packet " << k;
    }
    for (int fd : fds)
        close(fd);
}

}  // namespace
