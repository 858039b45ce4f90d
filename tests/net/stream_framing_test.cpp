// A script's stream socket connected (without the handshake) to a peer the test drives: how
// framed packets, split headers, unframed bytes and hostile lengths become data events, and
// how the framed send hands whole packets over without blocking.
#include "net/net_support.h"

#include <sys/socket.h>
#include <unistd.h>

#include "data/buffer_table.h"
#include "net/handshake.h"
#include "net/socket.h"
#include "net/socket_table.h"

namespace {

class StreamFraming : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        int port = 0;
        listener = ListenLoopback(&port);
        ASSERT_GE(listener, 0);
        sock = int(Real("network_create_socket", {R(0)}));
        ASSERT_GE(sock, 0);
        ASSERT_EQ(Real("network_connect_raw", {R(sock), S("127.0.0.1"), R(port)}), 0);
        peer = AcceptWithin(listener);
        ASSERT_GE(peer, 0);
    }
    void TearDown() override
    {
        close(peer);
        close(listener);
        NetTest::TearDown();
    }
    // Writes each piece, ticking the layer between pieces.
    void WritePieces(const std::vector<std::string>& pieces)
    {
        for (const std::string& piece : pieces) {
            ASSERT_TRUE(WriteAll(peer, piece));
            for (int i = 0; i < 3; ++i)
                Network_Tick();
        }
    }
    int listener = -1, peer = -1, sock = -1;
};

TEST_F(StreamFraming, PiecesAndSplitHeadersGiveOneEventWithThePayload)
{
    const std::string payload = Pattern(300);
    const std::string packet = Framed(payload);
    std::vector<std::vector<std::string>> cases;
    cases.push_back({packet.substr(0, 5), packet.substr(5, 100), packet.substr(105)});   // three pieces
    for (size_t at = 1; at <= 11; ++at)
        cases.push_back({packet.substr(0, at), packet.substr(at)});
    for (size_t c = 0; c < cases.size(); ++c) {
        events.clear();
        WritePieces(cases[c]);
        ASSERT_TRUE(TickForEvents(1)) << "case " << c;
        for (int i = 0; i < 5; ++i)
            Network_Tick();
        ASSERT_EQ(events.size(), 1u) << "case " << c;
        EXPECT_EQ(events[0].type, 3);
        EXPECT_EQ(events[0].id, sock);
        EXPECT_EQ(events[0].size, 300);
        EXPECT_EQ(events[0].bytes, payload) << "case " << c;
        EXPECT_EQ(events[0].ip, "127.0.0.1");
    }
}

TEST_F(StreamFraming, PacketsOfEverySizeAndTwoInOneWrite)
{
    const std::vector<size_t> sizes = {0, 1, 1500, 1 << 20};
    std::string all;
    for (size_t i = 0; i < sizes.size(); ++i)
        all += Framed(Pattern(sizes[i], unsigned(i)));
    ASSERT_TRUE(WriteAll(peer, all));
    ASSERT_TRUE(TickForEvents(sizes.size()));
    ASSERT_EQ(events.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(events[i].size, int(sizes[i]));
        EXPECT_TRUE(events[i].bytes == Pattern(sizes[i], unsigned(i))) << "packet " << i;
        // The event's buffer lives only while the event runs.
        EXPECT_EQ(Buffer_Get(events[i].buffer), nullptr);
    }
}

TEST_F(StreamFraming, ForeignBytesAreOneUnframedEvent)
{
    // Twelve bytes that begin no header, then more: everything pending is one event.
    const std::string bytes = "hello world!" + Pattern(500);
    ASSERT_TRUE(WriteAll(peer, bytes));
    ASSERT_TRUE(TickForEvents(1));
    for (int i = 0; i < 5; ++i)
        Network_Tick();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, bytes);
    // A short text that begins no header does not wait for more.
    events.clear();
    ASSERT_TRUE(WriteAll(peer, "hi"));
    ASSERT_TRUE(TickForEvents(1));
    EXPECT_EQ(events[0].bytes, "hi");
}

TEST_F(StreamFraming, AClaimOverTheCapDropsTheConnectionWithoutAnEvent)
{
    std::string header = Framed("");
    WriteU32LE(reinterpret_cast<uint8_t*>(header.data()) + 8, 0x7FFFFFF0u);   // about 2 GB
    ASSERT_TRUE(WriteAll(peer, header + "abc"));
    EXPECT_TRUE(SeesClose(peer, kExpectWithinMs, [] { Network_Tick(); }));
    EXPECT_TRUE(events.empty());
}

TEST_F(StreamFraming, AClosingPeerIsNoEvent)
{
    ASSERT_TRUE(WriteAll(peer, Framed("abc").substr(0, 14)));   // a partial frame, then gone
    shutdown(peer, SHUT_RDWR);
    for (int i = 0; i < 20; ++i)
        Network_Tick();
    EXPECT_TRUE(events.empty());
}

TEST_F(StreamFraming, SendsAreWholePacketsAndNeverBlock)
{
    // The peer reads nothing while 24 MiB are sent: every send answers its whole length at once.
    const std::string payload = Pattern(1 << 20, 7);
    const int buffer = MakeBuffer(payload);
    const int count = 24;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(Real("network_send_packet", {R(sock), R(buffer), R(double(payload.size()))}),
                  double(payload.size() + 12));
    // Sizes outside the buffer and unknown sockets answer -1.
    EXPECT_EQ(Real("network_send_packet", {R(sock), R(buffer), R(double(payload.size() + 1))}), -1);
    EXPECT_EQ(Real("network_send_packet", {R(sock), R(buffer), R(-1)}), -1);
    EXPECT_EQ(Real("network_send_packet", {R(63), R(buffer), R(1)}), -1);
    // The frame step hands the queue over as the peer reads; every packet arrives whole, in order.
    const std::string expected = Framed(payload);
    for (int i = 0; i < count; ++i) {
        const std::string got = ReadExactly(peer, expected.size(), kExpectWithinMs, [] { Network_Tick(); });
        ASSERT_TRUE(got == expected) << "packet " << i << " size " << got.size();
    }
    Buffer_Free(buffer);
}

}  // namespace
