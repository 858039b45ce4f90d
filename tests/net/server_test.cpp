// Servers against clients the test drives by hand and against the game's own blocking and
// non-blocking connects: the handshake's events, refusals, hostile first packets, drops, and
// the connect results.
#include "net/net_support.h"

#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "net/handshake.h"
#include "net/socket.h"
#include "net/socket_table.h"

namespace {

// The handshake in order: the server greets with 18 bytes, the client answers with 16, the server
// acknowledges with 12. The texts come from the game's own functions, so these tests check the
// exchange and not the wording.
std::string Answer() { return HandshakeAnswer(); }
std::string Ack() { return HandshakeAck(); }
std::string Greeting() { return HandshakeGreeting(); }

// StartServer stores the port that LoggedInClient connects to, so it has to run first. Game and
// test share one thread: the server only moves on when Network_Tick is called, which is why the
// waits pass it as a callback.
class Servers : public NetTest {
protected:
    // A stream server of the game on a free port.
    int StartServer(int maximum = 10, bool raw = false)
    {
        port = FreePort();
        // The result is the server's socket id, or negative when it could not be made.
        return int(Real(raw ? "network_create_server_raw" : "network_create_server", {R(0), R(port), R(maximum)}));
    }
    // A client of the test that has logged in -> its descriptor.
    int LoggedInClient()
    {
        const int fd = ConnectLoopback(port);
        // Counted before the handshake goes on, so that the wait below is for this client's
        // connect event and not satisfied by an earlier client's.
        const size_t before = EventsOfType(1).size();
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(ReadExactly(fd, 18, kExpectWithinMs, [] { Network_Tick(); }), Greeting());
        EXPECT_TRUE(WriteAll(fd, Answer()));
        EXPECT_EQ(ReadExactly(fd, 12, kExpectWithinMs, [] { Network_Tick(); }), Ack());
        EXPECT_TRUE(TickUntil([&] { return EventsOfType(1).size() > before; }));
        return fd;
    }
    int port = 0;
};

TEST_F(Servers, AClientThatAnswersConnectsSendsAndLeaves)
{
    const int server = StartServer();
    ASSERT_GE(server, 0);
    const int fd = LoggedInClient();
    ASSERT_EQ(EventsOfType(1).size(), 1u);
    const NetEvent connected = EventsOfType(1)[0];
    EXPECT_EQ(connected.id, server);
    EXPECT_EQ(connected.port, port);
    EXPECT_EQ(connected.ip, "127.0.0.1");
    // The system picked the client's local port, so the test asks for it to compare with what the
    // server reported as the other end.
    sockaddr_in own = {};
    socklen_t length = sizeof own;
    getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length);
    EXPECT_EQ(connected.otherPort, ntohs(own.sin_port));
    const int client = connected.socket;
    ASSERT_NE(client, server);

    // Two packets in one write are two events of the client's id, with the server's port.
    ASSERT_TRUE(WriteAll(fd, Framed("one") + Framed("two!")));
    ASSERT_TRUE(TickUntil([&] { return EventsOfType(3).size() == 2; }));
    EXPECT_EQ(EventsOfType(3)[0].bytes, "one");
    EXPECT_EQ(EventsOfType(3)[1].bytes, "two!");
    EXPECT_EQ(EventsOfType(3)[1].id, client);
    EXPECT_EQ(EventsOfType(3)[1].port, port);
    // One map serves every event, emptied before each: the connect event's keys are gone.
    EXPECT_EQ(EventsOfType(3)[1].map, connected.map);
    EXPECT_EQ(EventsOfType(3)[1].socket, -1);

    // The game answers through the client's entry.
    const int buffer = MakeBuffer("reply");
    // The result counts the 12-byte packet header too: 12 + 5 = 17.
    EXPECT_EQ(Real("network_send_packet", {R(client), R(buffer), R(5)}), 17);
    EXPECT_EQ(ReadExactly(fd, 17), Framed("reply"));

    // Leaving is event 2 with the former id, which is free again by then.
    close(fd);
    ASSERT_TRUE(TickUntil([&] { return !EventsOfType(2).empty(); }));
    EXPECT_EQ(EventsOfType(2)[0].socket, client);
    EXPECT_EQ(EventsOfType(2)[0].id, server);
    EXPECT_FALSE(g_SocketTable[client].used);
}

TEST_F(Servers, HostileFirstPacketsAreDroppedWithoutEvents)
{
    ASSERT_GE(StartServer(), 0);
    struct Case {
        const char* name;
        std::string bytes;
        bool close;
    };
    // Starts from the header of an empty packet and overwrites the word at offset 8 with 2^31, one
    // more than a signed 32-bit size can hold.
    std::string huge = Framed("");
    WriteU32LE(reinterpret_cast<uint8_t*>(huge.data()) + 8, 0x80000000u);
    const std::vector<Case> cases = {
        {"garbage", "GET / HTTP/1.0\r\n\r\n", false},
        {"2 GB header", huge, false},
        {"close mid-handshake", Answer().substr(0, 7), true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const int fd = ConnectLoopback(port);
        ASSERT_EQ(ReadExactly(fd, 18, kExpectWithinMs, [] { Network_Tick(); }), Greeting()) << c.name;
        ASSERT_TRUE(WriteAll(fd, c.bytes));
        // Only the sending side is shut, after 7 of the answer's 16 bytes. The descriptor stays
        // open for reading, so the test can still see the server close its end.
        if (c.close)
            shutdown(fd, SHUT_WR);
        EXPECT_TRUE(SeesClose(fd, kExpectWithinMs, [] { Network_Tick(); })) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        if (std::string(c.name) == "garbage")
            EXPECT_NE(out.find("ERROR: login failed\n"), std::string::npos);
        close(fd);
    }
    // Further ticks give a late event the chance to show up before the test claims there was none.
    for (int i = 0; i < 10; ++i)
        Network_Tick();
    EXPECT_TRUE(events.empty());
    // No entry is left behind: only the server's.
    int used = 0;
    for (const SocketTableEntry& e : g_SocketTable)
        used += e.used;
    EXPECT_EQ(used, 1);
}

TEST_F(Servers, AServerOfOneRefusesTheSecondUntilTheFirstLeaves)
{
    ASSERT_GE(StartServer(1), 0);
    const int first = LoggedInClient();
    const int second = ConnectLoopback(port);
    // A client over the limit gets these six bytes where the greeting would be, and is then
    // disconnected.
    EXPECT_EQ(ReadExactly(second, 6, kExpectWithinMs, [] { Network_Tick(); }), "BW:BYE");
    EXPECT_TRUE(SeesClose(second));
    close(second);
    close(first);
    // The place becomes free when the server notices that the first client has left, not when the
    // test closes the descriptor, so the third client must wait for this event.
    ASSERT_TRUE(TickUntil([&] { return !EventsOfType(2).empty(); }));
    const int third = LoggedInClient();
    // The first and the third client; the refused one never caused a connect event.
    EXPECT_EQ(EventsOfType(1).size(), 2u);
    close(third);
}

TEST_F(Servers, ARawServerConnectsAtAcceptAndDeliversRawBytes)
{
    const int server = StartServer(4, true);
    const int fd = ConnectLoopback(port);
    // No greeting or answer is exchanged here: ticking alone brings the connect event.
    ASSERT_TRUE(TickUntil([&] { return !EventsOfType(1).empty(); }));
    ASSERT_TRUE(WriteAll(fd, "plain"));
    ASSERT_TRUE(TickUntil([&] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3)[0].bytes, "plain");
    const int client = EventsOfType(1)[0].socket;
    const int buffer = MakeBuffer("raw!");
    // Raw sends add no header, so the result is the 4 bytes of the buffer alone.
    EXPECT_EQ(Real("network_send_raw", {R(client), R(buffer), R(4)}), 4);
    EXPECT_EQ(ReadExactly(fd, 4), "raw!");
    // Destroying the server leaves its client as a script socket of its own.
    Call("network_destroy", {R(server)});
    // The entry keeps its id and its connection and only loses its tie to the server, so the data
    // sent below still arrives.
    EXPECT_TRUE(g_SocketTable[client].used);
    EXPECT_FALSE(g_SocketTable[client].clientOfServer);
    ASSERT_TRUE(WriteAll(fd, "after"));
    ASSERT_TRUE(TickUntil([&] { return EventsOfType(3).size() == 2; }));
    EXPECT_EQ(EventsOfType(3)[1].bytes, "after");
    close(fd);
}

TEST_F(Servers, BlockingConnectsToTheGamesOwnServerExchangePackets)
{
    const int server = StartServer();
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) {
        const int s = int(Real("network_create_socket", {R(0)}));
        // The server's connect event arrives while the connect waits for the acknowledgement.
        EXPECT_EQ(Real("network_connect", {R(s), S("127.0.0.1"), R(port)}), 0);
        // The connects run one after another, so connect event k belongs to clients[k]. The code
        // below relies on this when it takes event 1 as the server's side of clients[1].
        EXPECT_EQ(EventsOfType(1).size(), size_t(i + 1));
        clients.push_back(s);
    }
    // An empty packet must still make an event, and the 1 MiB one has to be put together from many
    // reads. Each size gets its own pattern, so swapped packets would be noticed.
    const std::vector<size_t> sizes = {0, 1, 1500, 1 << 20};
    for (size_t k = 0; k < sizes.size(); ++k) {
        const int buffer = MakeBuffer(Pattern(sizes[k], unsigned(k)));
        EXPECT_EQ(Real("network_send_packet", {R(clients[1]), R(buffer), R(double(sizes[k]))}), double(sizes[k] + 12));
        // And back from the server's side of that connection.
        EXPECT_EQ(Real("network_send_packet", {R(EventsOfType(1)[1].socket), R(buffer), R(double(sizes[k]))}),
                  double(sizes[k] + 12));
    }
    ASSERT_TRUE(TickUntil([&] { return EventsOfType(3).size() == 2 * sizes.size(); }));
    std::vector<NetEvent> atServer, atClient;
    // Each packet went both ways, and an event's id names the receiving socket: clients[1] for the
    // server's packets, the server's entry for the others. Within one direction the order of
    // sending is kept.
    for (const NetEvent& e : EventsOfType(3))
        (e.id == clients[1] ? atClient : atServer).push_back(e);
    ASSERT_EQ(atServer.size(), sizes.size());
    ASSERT_EQ(atClient.size(), sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k) {
        EXPECT_EQ(atServer[k].id, EventsOfType(1)[1].socket);
        // Compared inside EXPECT_TRUE so that a failure doesn't print two strings of a megabyte
        // each.
        EXPECT_TRUE(atServer[k].bytes == Pattern(sizes[k], unsigned(k))) << k;
        EXPECT_TRUE(atClient[k].bytes == Pattern(sizes[k], unsigned(k))) << k;
    }
    // A destroyed client is event 2 with its former id at the server.
    const int formerAtServer = EventsOfType(1)[0].socket;
    Call("network_destroy", {R(clients[0])});
    ASSERT_TRUE(TickUntil([&] { return !EventsOfType(2).empty(); }));
    // One connection has two entries in the table, the game's own client and the server's side of
    // it. The event carries the latter, not clients[0].
    EXPECT_EQ(EventsOfType(2)[0].socket, formerAtServer);
    EXPECT_EQ(EventsOfType(2)[0].id, server);
}

TEST_F(Servers, AHandlerMayDestroyItsOwnSocket)
{
    StartServer();
    const int s = int(Real("network_create_socket", {R(0)}));
    ASSERT_EQ(Real("network_connect", {R(s), S("127.0.0.1"), R(port)}), 0);
    const int atServer = EventsOfType(1)[0].socket;
    // Runs while the event is being delivered, so the socket disappears under the code that is
    // still handling its data. The handler stays set for the second half of the test.
    onEvent = [&](const NetEvent& e) {
        if (e.type == 3)
            Call("network_destroy", {R(e.id)});
    };
    const int buffer = MakeBuffer("x");
    for (int i = 0; i < 3; ++i)
        Real("network_send_packet", {R(atServer), R(buffer), R(1)});
    ASSERT_TRUE(TickUntil([&] { return !EventsOfType(3).empty(); }));
    for (int i = 0; i < 10; ++i)
        Network_Tick();
    // Three packets were sent, but the first event destroyed the socket, so the other two must not
    // be delivered even after more ticks.
    EXPECT_EQ(EventsOfType(3).size(), 1u);
    EXPECT_FALSE(g_SocketTable[s].used);
    // And a server's client destroyed inside its own data event.
    const int s2 = int(Real("network_create_socket", {R(0)}));
    ASSERT_EQ(Real("network_connect", {R(s2), S("127.0.0.1"), R(port)}), 0);
    const int b2 = MakeBuffer("yy");
    for (int i = 0; i < 3; ++i)
        Real("network_send_packet", {R(s2), R(b2), R(2)});
    // Waits for at least two, one left from the first half and one new; the exact count is checked
    // after the extra ticks, which would reveal a packet delivered too many.
    ASSERT_TRUE(TickUntil([&] { return EventsOfType(3).size() >= 2; }));
    for (int i = 0; i < 10; ++i)
        Network_Tick();
    EXPECT_EQ(EventsOfType(3).size(), 2u);
}

TEST_F(Servers, ConnectResults)
{
    StartServer();
    // Reserved but never listened on, so a connect to it is refused.
    const int refused = FreePort();
    // Blocking: a refused port answers -1 and leaves no descriptor.
    const int a = int(Real("network_create_socket", {R(0)}));
    EXPECT_EQ(Real("network_connect", {R(a), S("127.0.0.1"), R(refused)}), -1);
    // The failed connect closes the descriptor but keeps the table entry, which is still the
    // script's to destroy.
    EXPECT_EQ(g_SocketTable[a].socket->descriptor, -1);
    // Non-blocking: 0 at once, then one event 4 each.
    Real("network_set_config", {R(1), R(1)});
    const int b = int(Real("network_create_socket", {R(0)}));
    const int c = int(Real("network_create_socket", {R(0)}));
    // 0 only says that the attempt has begun: the connect to the refused port below returns the
    // same, and the outcome comes with event 4.
    EXPECT_EQ(Real("network_connect", {R(b), S("127.0.0.1"), R(port)}), 0);
    EXPECT_EQ(Real("network_connect", {R(c), S("127.0.0.1"), R(refused)}), 0);
    ASSERT_TRUE(TickUntil([&] { return EventsOfType(4).size() == 2; }));
    // More ticks after both results, to show that neither is reported twice.
    for (int i = 0; i < 20; ++i)
        Network_Tick();
    ASSERT_EQ(EventsOfType(4).size(), 2u);
    for (const NetEvent& e : EventsOfType(4)) {
        EXPECT_EQ(e.socket, e.id);
        EXPECT_EQ(e.succeeded, e.id == b ? 1 : 0);
    }
    EXPECT_EQ(EventsOfType(1).size(), 1u);   // the server saw the handshake through
}

// A fake server of the test that sends its own greeting and acknowledgement.
TEST_F(Servers, NonBlockingHandshakeFailures)
{
    struct Case {
        const char* name;
        std::string greeting;
        std::string ack;
    };
    // Each case breaks one step: a greeting one byte too long, an acknowledgement of the right 12
    // bytes whose last four are wrong, and a server that says nothing.
    const std::vector<Case> cases = {
        {"19-byte greeting", Greeting() + "x", Ack()},
        {"wrong acknowledgement", Greeting(), Ack().substr(0, 8) + "abcd"},
        {"silence", "", ""},
    };
    Real("network_set_config", {R(1), R(1)});
    // Ends the silent case, where the peer stays connected and sends nothing, so only the time
    // limit can make the connect fail.
    Real("network_set_config", {R(0), R(300)});   // milliseconds
    // The events of the previous case are cleared first, so events[0] is the result of this one.
    for (const Case& c : cases) {
        events.clear();
        int fakePort = 0;
        const int fake = ListenLoopback(&fakePort);
        const int s = int(Real("network_create_socket", {R(0)}));
        ASSERT_EQ(Real("network_connect", {R(s), S("127.0.0.1"), R(fakePort)}), 0);
        const int peer = AcceptWithin(fake);
        WriteAll(peer, c.greeting);
        // Only the 18-byte greeting earns the client's 16-byte answer. After the longer one or
        // silence there is nothing to read, and waiting for it would fail the test.
        if (!c.greeting.empty() && c.greeting.size() == 18) {
            EXPECT_EQ(ReadExactly(peer, 16, kExpectWithinMs, [] { Network_Tick(); }), Answer());
            WriteAll(peer, c.ack);
        }
        ASSERT_TRUE(TickUntil([&] { return !events.empty(); })) << c.name;
        EXPECT_EQ(events[0].type, 4);
        EXPECT_EQ(events[0].succeeded, 0) << c.name;
        EXPECT_EQ(g_SocketTable[s].socket->descriptor, -1);
        close(peer);
        close(fake);
    }
}

TEST_F(Servers, AConnectTimesOutAgainstAFullBacklog)
{
    int fullPort = 0;
    const int full = ListenLoopback(&fullPort, 0);
    // Fill the backlog with connects nobody accepts.
    std::vector<int> fillers;
    // Non-blocking, so each connect returns at once whether or not it gets a place. Eight are more
    // than a backlog of 0 takes in; once it is full, the system leaves new attempts unanswered
    // instead of refusing them.
    for (int i = 0; i < 8; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(fullPort));
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(fd);
    }
    Real("network_set_config", {R(0), R(200)});
    testing::internal::CaptureStdout();
    const int s = int(Real("network_create_socket", {R(0)}));
    const double r = Real("network_connect_raw", {R(s), S("127.0.0.1"), R(fullPort)});
    const std::string out = testing::internal::GetCapturedStdout();
    // A time-out has its own result, apart from the -1 of a refused connect.
    EXPECT_EQ(r, -5);
    EXPECT_NE(out.find("Socket timeout connecting\n"), std::string::npos);
    for (int fd : fillers)
        close(fd);
    close(full);
}

TEST_F(Servers, TableAndServerLimits)
{
    // The largest accepted maximum is 1014: 1015 and 0 fail, and 1014 succeeds below.
    EXPECT_EQ(Real("network_create_server", {R(0), R(FreePort()), R(1015)}), -1);
    EXPECT_EQ(Real("network_create_server", {R(0), R(FreePort()), R(0)}), -1);
    const int ok = int(Real("network_create_server", {R(0), R(FreePort()), R(1014)}));
    EXPECT_GE(ok, 0);
    // Starts at 1 because the server holds one entry. That the rest can all be filled also shows
    // that the two failed servers left none behind.
    for (int i = 1; i < kSocketTableSize; ++i)
        EXPECT_GE(Real("network_create_socket", {R(1)}), 0);
    EXPECT_EQ(Real("network_create_socket", {R(1)}), -1);
    EXPECT_EQ(Real("network_create_server", {R(0), R(FreePort()), R(4)}), -1);
    std::string out;
    // Joined into one text because only the presence of each message matters, not its order or
    // which call raised it.
    for (const std::string& e : errors)
        out += e + "\n";
    for (const char* message : {"Maximum number of clients for server must be less than 1014 on this platform",
                                "Maximum number of clients for server cannot be less than 1",
                                "Cannot allocate any more sockets", "Cannot allocate anymore sockets"})
        EXPECT_NE(out.find(message), std::string::npos) << message;
    // Unused entries: a time-out answers 0, a send -1.
    Call("network_destroy", {R(5)});
    // Entry 5 has just been destroyed and entry 6 is still open, yet both answer 0, so the result
    // doesn't tell a script whether the socket exists.
    EXPECT_EQ(Real("network_set_timeout", {R(5), R(100), R(100)}), 0);
    EXPECT_EQ(Real("network_set_timeout", {R(6), R(100), R(100)}), 0);
    EXPECT_EQ(Real("network_set_config", {R(9), R(0)}), -1);
}

}  // namespace
