// Datagram sockets and servers, and the reliable layer between two sockets of the game with
// the outgoing datagrams passed through a test hook that drops, repeats, reorders or damages
// them.
#include "net/net_support.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/digests/crc32.h"
#include "net/reliable_memory.h"
#include "net/reliable_udp.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "core/system/clock.h"

namespace {

class Datagrams : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        OpenPair();
    }
    // Two datagram sockets on fresh ports.
    void OpenPair()
    {
        portA = FreePort();
        portB = FreePort();
        a = int(Real("network_create_socket_ext", {R(1), R(portA)}));
        b = int(Real("network_create_socket_ext", {R(1), R(portB)}));
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
    }
    void TearDown() override
    {
        Rely_SetOption("resend_time", "3");
        NetTest::TearDown();
    }
    std::vector<NetEvent> DataAt(int id) const
    {
        std::vector<NetEvent> out;
        for (const NetEvent& e : EventsOfType(3))
            if (e.id == id)
                out.push_back(e);
        return out;
    }
    int a = -1, b = -1, portA = 0, portB = 0;
};

TEST_F(Datagrams, FramedAndRawDatagramsBetweenTwoSockets)
{
    const int buffer = MakeBuffer("ping");
    EXPECT_EQ(Real("network_send_udp", {R(a), S("127.0.0.1"), R(portB), R(buffer), R(4)}), 16);
    EXPECT_EQ(Real("network_send_udp_raw", {R(a), S("127.0.0.1"), R(portB), R(buffer), R(4)}), 4);
    ASSERT_TRUE(TickUntil([&] { return DataAt(b).size() == 2; }));
    for (const NetEvent& e : DataAt(b)) {
        EXPECT_EQ(e.bytes, "ping");
        EXPECT_EQ(e.ip, "127.0.0.1");
        EXPECT_EQ(e.port, portA);
    }
    // A framing header that claims more than the datagram carries gives only what came.
    std::string lying = Framed("abc");
    WriteU32LE(reinterpret_cast<uint8_t*>(lying.data()) + 8, 1000);
    const int lie = MakeBuffer(lying);
    Real("network_send_udp_raw", {R(a), S("127.0.0.1"), R(portB), R(lie), R(double(lying.size()))});
    ASSERT_TRUE(TickUntil([&] { return DataAt(b).size() == 3; }));
    EXPECT_EQ(DataAt(b)[2].bytes, "abc");
}

TEST_F(Datagrams, ADatagramServerReportsItsIdAndTheSender)
{
    const int serverPort = FreePort();
    const int server = int(Real("network_create_server", {R(1), R(serverPort), R(4)}));
    ASSERT_GE(server, 0);
    const int buffer = MakeBuffer("hello server");
    Real("network_send_udp_raw", {R(a), S("127.0.0.1"), R(serverPort), R(buffer), R(12)});
    Real("network_send_udp", {R(b), S("127.0.0.1"), R(serverPort), R(buffer), R(5)});
    ASSERT_TRUE(TickUntil([&] { return DataAt(server).size() == 2; }));
    const std::vector<NetEvent> got = DataAt(server);
    EXPECT_EQ(got[0].bytes, "hello server");
    EXPECT_EQ(got[0].port, portA);
    EXPECT_EQ(got[1].bytes, "hello");
    EXPECT_EQ(got[1].port, portB);
    EXPECT_EQ(got[1].ip, "127.0.0.1");
}

// ---- the reliable layer ----

// A datagram the layer handed to the wire: its type, sequence number and the ports it goes from
// and to.
struct Sent {
    int type = -1;
    uint32_t sequence = 0;
    int from = 0;
    int to = 0;
};

int PortOf(const sockaddr* address)
{
    return ntohs(address->sa_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(address)->sin6_port
                                                : reinterpret_cast<const sockaddr_in*>(address)->sin_port);
}

struct Wire {
    enum Mode { Pass, Drop, Duplicate, Reorder, Flip };
    std::function<Mode(const Sent&)> decide;
    std::vector<Sent> seen;   // each datagram handed over
    std::vector<std::vector<uint32_t>> acknowledged;   // the numbers each acknowledgement lists
    std::string held;
    sockaddr_storage heldTo = {};
    socklen_t heldLength = 0;
    int heldFd = -1;
};
Wire* s_wire = nullptr;

int32_t Out(int32_t fd, const uint8_t* bytes, int32_t length, const sockaddr* to, socklen_t toLength)
{
    Wire& w = *s_wire;
    const int type = length > 4 ? bytes[4] : -1;
    sockaddr_storage self = {};
    socklen_t selfLength = sizeof self;
    getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLength);
    w.seen.push_back(Sent{type, length >= 12 ? ReadU32LE(bytes + 8) : 0, PortOf(reinterpret_cast<sockaddr*>(&self)),
                          PortOf(to)});
    if (type == kRelyAck) {
        w.acknowledged.emplace_back();
        for (int32_t at = kRelyHeader; at + 4 <= length; at += 4)
            w.acknowledged.back().push_back(ReadU32LE(bytes + at));
    }
    const Wire::Mode mode = w.decide ? w.decide(w.seen.back()) : Wire::Pass;
    auto put = [&](const uint8_t* p, int32_t n) { sendto(fd, p, size_t(n), 0, to, toLength); };
    switch (mode) {
    case Wire::Drop: break;
    case Wire::Duplicate: put(bytes, length); put(bytes, length); break;
    case Wire::Flip: {
        std::string damaged(reinterpret_cast<const char*>(bytes), size_t(length));
        damaged[size_t(length) - 1] ^= 0x10;
        put(reinterpret_cast<const uint8_t*>(damaged.data()), length);
        break;
    }
    case Wire::Reorder:
        if (w.held.empty()) {
            w.held.assign(reinterpret_cast<const char*>(bytes), size_t(length));
            std::memcpy(&w.heldTo, to, toLength);
            w.heldLength = toLength;
            w.heldFd = fd;
            break;
        }
        [[fallthrough]];
    case Wire::Pass:
        put(bytes, length);
        if (!w.held.empty()) {
            sendto(w.heldFd, w.held.data(), w.held.size(), 0, reinterpret_cast<sockaddr*>(&w.heldTo), w.heldLength);
            w.held.clear();
        }
        break;
    }
    return length;
}

class Reliable : public Datagrams {
protected:
    void SetUp() override
    {
        Datagrams::SetUp();
        s_wire = &wire;
        g_NetDatagramHook.send = Out;
        MakeReliable();
    }
    void MakeReliable()
    {
        Real("network_set_config", {R(2), R(a)});
        Real("network_set_config", {R(2), R(b)});
        Rely_SetOption("resend_time", "0.05");
    }
    // Closes every socket and forgets every peer and record, then opens a fresh reliable pair.
    void StartOver()
    {
        Network_Shutdown();
        events.clear();
        wire = Wire{};
        OpenPair();
        MakeReliable();
    }
    void TearDown() override
    {
        Rely_SetOption("ack_send_time", "1");
        Datagrams::TearDown();
        s_wire = nullptr;
    }
    int CountSent(int type) const
    {
        int n = 0;
        for (const Sent& s : wire.seen)
            n += s.type == type;
        return n;
    }
    Wire wire;
};

// What a row's wire has done so far.
struct WireLog {
    std::set<uint32_t> damaged;         // the sequence numbers it damaged
    std::map<uint32_t, int> copies;     // the copies of each it was handed
    int portB = 0;                      // the receiving socket's port
};

// How a row's wire treats each datagram (its type: 1 reliable, 2 acknowledgement).
using WireRule = Wire::Mode (*)(std::mt19937& random, const Sent& sent, WireLog& log);

// Drops, repeats, reorders or damages about one datagram in six.
Wire::Mode Damaging(std::mt19937& random, const Sent& sent, WireLog& log)
{
    const unsigned roll = random() % 100;
    if (roll < 5)
        return Wire::Drop;
    if (roll < 10)
        return Wire::Duplicate;
    if (roll < 15)
        return Wire::Reorder;
    if (roll < 18) {
        log.damaged.insert(sent.sequence);
        return Wire::Flip;
    }
    return Wire::Pass;
}

// Every acknowledgement is lost, so every datagram is resent until its sender gives it up.
Wire::Mode LosingAcknowledgements(std::mt19937&, const Sent& sent, WireLog&)
{
    return sent.type == kRelyAck ? Wire::Drop : Wire::Pass;
}

// The first three copies of every datagram with an odd sequence number are lost; the rest pass,
// so both ends hear from each other all along.
Wire::Mode LosingOddOnesThrice(std::mt19937&, const Sent& sent, WireLog& log)
{
    return sent.type == kRelyReliable && sent.sequence % 2 == 1 && ++log.copies[sent.sequence] <= 3 ? Wire::Drop
                                                                                                   : Wire::Pass;
}

// b talks and never acknowledges: every acknowledgement it sends is lost.
Wire::Mode DeafB(std::mt19937&, const Sent& sent, WireLog& log)
{
    return sent.type == kRelyAck && sent.from == log.portB ? Wire::Drop : Wire::Pass;
}

struct WireRow {
    const char* name;
    WireRule rule;
    int payloads;
    bool bothWays;           // the payloads alternate between the two sockets, else all go a -> b
    const char* resendTime;
    const char* ackSendTime;
    int framesAfter;         // frames run once every payload has come, each of at least 1 ms
    bool repeats;            // the wire repeats datagrams, so a duplicate is reported
    bool nothingWaitsAfter;  // every record has been given up by then
    int frameMs = 0;         // each frame of the sending lasts at least this
    int stallMs = 0;         // no frame for this long after half the payloads and after the last
    int mostWaitingAtA = 0;  // the most datagrams a ever keeps waiting for acknowledgement (0: any)
    bool forger = false;     // a third socket acknowledges, each frame, every number a sent to b
};

const WireRow kWireRows[] = {
    {"damaging wire", Damaging, 300, true, "0.05", "0.05", 100, true, false},
    // Slow frames: 200 records wait for acknowledgements that never come, and with one resend a
    // frame each record's turn comes once in 200 frames, 200 ms apart at least once the frames
    // last a millisecond: b never answers, so they go once past their 0.11 s.
    {"slow frames, lost acknowledgements", LosingAcknowledgements, 200, false, "0.01", "0.05", 500, false, true},
    // Slow frames again, with a receiver that answers: about 100 payloads each need three
    // resends, and with one resend a frame each one's turn comes once in about 100 frames, so
    // it has had a single resend or none when its first send is as old as the 0.11 s its
    // resends take at their own pace. A sender that gave it up then would lose it; the
    // receiver acknowledges the others all along, so it must wait for the resends.
    {"slow frames, a receiver that answers", LosingOddOnesThrice, 200, true, "0.01", "0.01", 100, false, false},
    // And with every acknowledgement lost while payloads go both ways, each end hears the other
    // all along but never an acknowledgement, so each gives its records up at their age, having
    // resent some: each receiver drops the copies, however long the sender goes on.
    {"slow frames, lost acknowledgements both ways", LosingAcknowledgements, 100, true, "0.01", "0.05", 1000, true,
     false},
    // A stall: no frame for 0.6 s, five give-up ages, after half the payloads and after the
    // last, while odd ones wait for their resends and the acknowledgements of the others queue.
    // A sender that counted the stall as its receiver's silence would give those up at once.
    {"a stall of five give-up ages", LosingOddOnesThrice, 200, true, "0.01", "0.01", 100, false, false, 0, 600},
    // b talks and never acknowledges, in frames of 2 ms at least, over more than ten give-up
    // ages: a gives its datagrams to b up at their age of 0.11 s, so it never keeps more than
    // about 45 (b's payloads still arrive once).
    {"a peer that talks and never acknowledges", DeafB, 600, true, "0.01", "0.01", 200, false, false, 2, 0, 100},
    // A third socket acknowledges every number a sends to b while b loses the first copies of the
    // odd ones: those acknowledgements come from the wrong address and end nothing.
    {"a peer that acknowledges what was sent to another", LosingOddOnesThrice, 200, false, "0.01", "0.01", 100, false,
     false, 0, 0, 0, true},
};

// A socket of the test's own that acknowledges, as if it were b, the reliable datagrams a sent
// to b.
class Forger {
public:
    Forger() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Forger() { close(fd_); }
    void Acknowledge(const std::vector<Sent>& seen, int from, int to)
    {
        std::string ack(kRelyHeader, '\0');
        ack[4] = char(kRelyAck);
        WriteU32LE(reinterpret_cast<uint8_t*>(ack.data()) + 8, 3000000000u + next_++);
        // The latest 250 numbers.
        std::set<uint32_t> numbers;
        for (auto s = seen.rbegin(); s != seen.rend() && numbers.size() < 250; ++s)
            if (s->type == kRelyReliable && s->from == from && s->to == to)
                numbers.insert(s->sequence);
        for (uint32_t number : numbers) {
            uint8_t bytes[4];
            WriteU32LE(bytes, number);
            ack.append(reinterpret_cast<const char*>(bytes), 4);
        }
        WriteU32LE(reinterpret_cast<uint8_t*>(ack.data()), CRC32_Buffer(ack.data() + 4, ack.size() - 4));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(from));
        sendto(fd_, ack.data(), ack.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

private:
    int fd_;
    uint32_t next_ = 0;
};

TEST_F(Reliable, EveryPayloadArrivesOnceThroughADamagingWire)
{
    for (const WireRow& row : kWireRows) {
        SCOPED_TRACE(row.name);
        if (&row != kWireRows)
            StartOver();
        Rely_SetOption("resend_time", row.resendTime);
        Rely_SetOption("ack_send_time", row.ackSendTime);
        std::mt19937 random(12345);
        WireLog log;
        log.portB = portB;
        wire.decide = [&](const Sent& sent) { return row.rule(random, sent, log); };
        Forger forger;
        int mostWaitingAtA = 0;
        // Before each frame: the forger's acknowledgement, and a's records counted.
        auto beforeFrame = [&] {
            if (row.forger)
                forger.Acknowledge(wire.seen, portA, portB);
            mostWaitingAtA = std::max(mostWaitingAtA, Rely_PendingResends(a));
        };
        testing::internal::CaptureStdout();
        for (int i = 0; i < row.payloads; ++i) {
            const int buffer = MakeBuffer("n" + std::to_string(i));
            const bool fromA = !row.bothWays || i % 2;
            const double sent = Real("network_send_udp", {R(fromA ? a : b), S("127.0.0.1"), R(fromA ? portB : portA),
                                                          R(buffer), R(double(1 + std::to_string(i).size()))});
            EXPECT_EQ(sent, double(1 + std::to_string(i).size()));
            beforeFrame();
            Network_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(row.frameMs));
            if (row.stallMs > 0 && (i == row.payloads / 2 || i == row.payloads - 1))
                std::this_thread::sleep_for(std::chrono::milliseconds(row.stallMs));
        }
        // However slowly the payloads come, the wait goes on while they do: it fails only once
        // none has come for a long while, as when one is lost for good.
        const bool all = TickWhileArriving(
            [&] {
                beforeFrame();
                return EventsOfType(3).size() >= size_t(row.payloads);
            },
            [&] { return events.size(); });
        for (int i = 0; i < row.framesAfter; ++i) {
            beforeFrame();
            Network_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(all) << EventsOfType(3).size();
        std::multiset<std::string> payloads;
        for (const NetEvent& e : EventsOfType(3))
            payloads.insert(e.bytes);
        EXPECT_EQ(payloads.size(), size_t(row.payloads));
        for (int i = 0; i < row.payloads; ++i)
            EXPECT_EQ(payloads.count("n" + std::to_string(i)), 1u) << i;
        if (row.repeats)
            EXPECT_NE(out.find("Already received packet "), std::string::npos);
        if (!log.damaged.empty())
            EXPECT_NE(out.find("RELY: crc on incoming packet from 127.0.0.1:"), std::string::npos);
        if (row.nothingWaitsAfter)
            EXPECT_EQ(Rely_PendingResends(), 0);
        if (row.mostWaitingAtA > 0)
            EXPECT_LE(mostWaitingAtA, row.mostWaitingAtA);
    }
}

TEST_F(Reliable, ResendsOnePerTickAndGivesUp)
{
    wire.decide = [](const Sent&) { return Wire::Drop; };
    const int buffer = MakeBuffer("lost");
    const int64_t firstSend = Timing_GetTime();
    for (int i = 0; i < 5; ++i)
        Real("network_send_udp", {R(a), S("127.0.0.1"), R(portB), R(buffer), R(4)});
    EXPECT_EQ(Rely_PendingResends(), 5);
    const int64_t start = Timing_GetTime();
    while (Timing_GetTime() - start < 60000) {
    }
    const size_t before = wire.seen.size();
    Network_Tick();
    EXPECT_EQ(wire.seen.size(), before + 1);   // all five are due: one goes
    // A record is kept while its first send is younger than its resends take at their own pace,
    // and goes once it has made them: a slow frame may cost it resends but never adds one.
    const int64_t giveUpAge = int64_t(0.05 * (kRelyMaxResends + 1) * 1e6);
    bool keptWhileYoung = true;
    testing::internal::CaptureStdout();
    // Each resend and each record given up is progress.
    EXPECT_TRUE(TickWhileArriving(
        [&] {
            if (Timing_GetTime() - firstSend <= giveUpAge && Rely_PendingResends() != 5)
                keptWhileYoung = false;
            return Rely_PendingResends() == 0;
        },
        [&] { return wire.seen.size() + size_t(5 - Rely_PendingResends()); }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(keptWhileYoung);
    EXPECT_NE(out.find("giving up"), std::string::npos);
    std::map<uint32_t, int> copies;
    for (const Sent& sent : wire.seen)
        ++copies[sent.sequence];
    EXPECT_EQ(copies.size(), 5u);
    for (const auto& [sequence, n] : copies)
        EXPECT_LE(n, 1 + kRelyMaxResends) << sequence;
}

// Whatever its receiver does, one destination holds at most its bounds, in datagrams and in
// bytes: past either, its oldest datagram is given up. Here nothing is acknowledged and nothing
// is due for 30 s; a datagram to another destination stays.
TEST_F(Reliable, OneDestinationHoldsAtMostItsBounds)
{
    struct Row {
        const char* name;
        int count;
        int size;
        int kept;
    };
    const Row rows[] = {
        {"datagrams", kRelyMaxRecordsPerPeer + 100, 1, kRelyMaxRecordsPerPeer},
        {"bytes", 600, 8000, int(kRelyMaxBytesPerPeer / (8000 + kRelyHeader))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (&row != rows)
            StartOver();
        Rely_SetOption("resend_time", "30");
        wire.decide = [](const Sent&) { return Wire::Drop; };
        const int buffer = MakeBuffer(std::string(size_t(row.size), 'x'));
        Real("network_send_udp", {R(a), S("127.0.0.1"), R(portA), R(buffer), R(1)});
        testing::internal::CaptureStdout();
        for (int i = 0; i < row.count; ++i)
            Real("network_send_udp", {R(a), S("127.0.0.1"), R(portB), R(buffer), R(row.size)});
        Network_Tick();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Rely_PendingResends(a), row.kept + 1);
        size_t givenUp = 0;
        for (size_t at = out.find("giving up"); at != std::string::npos; at = out.find("giving up", at + 1))
            ++givenUp;
        EXPECT_EQ(givenUp, size_t(row.count - row.kept));
        // The oldest went first: the first datagram to b.
        const std::string first = "RELY: no acknowledgement for packet " + std::to_string(wire.seen[1].sequence) +
                                  " to 127.0.0.1:" + std::to_string(portB) + ", giving up";
        EXPECT_EQ(out.find("RELY: no acknowledgement"), out.find(first));
    }
}

// A receiver remembers a bounded set of numbers for each sender and delivers none twice: not
// past the bound (the oldest fold into a floor), not after the sender has been quiet for any
// time, and not because other senders came (a newcomer waits while the socket holds its most
// senders and none of them has been quiet for the horizon).
TEST_F(Reliable, AReceiverRemembersBoundedNumbersPerSenderAndDeliversNoneTwice)
{
    Rely_SetOption("resend_time", "0.01");
    Rely_SetOption("ack_send_time", "0.01");
    wire.decide = [](const Sent&) { return Wire::Drop; };   // nothing is ever confirmed
    constexpr uint32_t kBase = 4000000000u;
    constexpr uint32_t kCount = kRelyMaxRemembered + 100;
    uint32_t taken = 0;
    for (uint32_t i = 0; i < kCount; ++i)
        taken += Rely_NoteReceived(b, "127.0.0.1", portA, kBase + i);
    EXPECT_EQ(taken, kCount);
    EXPECT_EQ(Rely_RememberedNumbers(), int(kRelyMaxRemembered));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Rely_NoteReceived(b, "127.0.0.1", portA, kBase));               // below the floor
    EXPECT_FALSE(Rely_NoteReceived(b, "127.0.0.1", portA, kBase + kCount - 1));  // remembered
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Already received packet "), std::string::npos);
    EXPECT_TRUE(Rely_NoteReceived(b, "127.0.0.1", portA, kBase + kCount));
    EXPECT_TRUE(Rely_NoteReceived(b, "127.0.0.1", portB, kBase));   // another sender's numbers
    // The socket's other senders, up to its most: the next one waits.
    for (int port = 1; port <= kRelyMaxPeersPerSocket - 2; ++port)
        EXPECT_TRUE(Rely_NoteReceived(b, "127.0.0.1", port, 1)) << port;
    EXPECT_FALSE(Rely_NoteReceived(b, "127.0.0.1", 60000, 1));
    EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeersPerSocket);
    EXPECT_FALSE(Rely_NoteReceived(b, "127.0.0.1", portA, kBase + 4000));
    // Every sender quiet for a second, several times the 0.13 s after which the old numbers of a
    // quiet sender were forgotten: its copies are still dropped, and the newcomer now takes the
    // place of the sender quiet longest.
    testing::internal::CaptureStdout();
    const int64_t start = Timing_GetTime();
    while (Timing_GetTime() - start < 1000000) {
        Network_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(Rely_NoteReceived(b, "127.0.0.1", portA, kBase + 4000));
    EXPECT_FALSE(Rely_NoteReceived(b, "127.0.0.1", portB, kBase));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Rely_NoteReceived(b, "127.0.0.1", 60000, 1));
    EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeersPerSocket);
}

// A copy of a datagram says that its acknowledgement was lost: the receiver drops it and
// acknowledges its number again, so the sender's record goes with its next resend.
TEST_F(Reliable, ADuplicateIsAcknowledgedAgain)
{
    Rely_SetOption("ack_send_time", "0.01");
    constexpr uint32_t kNumber = 4000000000u;   // a number no datagram of the run takes
    EXPECT_TRUE(Rely_NoteReceived(b, "127.0.0.1", portA, kNumber));
    ASSERT_TRUE(TickUntil([&] { return wire.acknowledged.size() == 1; }));
    EXPECT_EQ(wire.acknowledged[0], std::vector<uint32_t>{kNumber});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Rely_NoteReceived(b, "127.0.0.1", portA, kNumber));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Already received packet "), std::string::npos);
    // A later acknowledgement of b's carries the number again.
    ASSERT_TRUE(TickUntil([&] {
        for (const std::vector<uint32_t>& numbers : wire.acknowledged)
            if (&numbers != &wire.acknowledged[0] && std::count(numbers.begin(), numbers.end(), kNumber) == 1)
                return true;
        return false;
    }));
}

// A receiver busy for longer than it remembers numbers still drops a copy that was sent in time
// and waited in its socket meanwhile: numbers are forgotten only after the frame's reading.
TEST_F(Reliable, ACopyThatWaitedThroughASlowFrameIsStillADuplicate)
{
    Rely_SetOption("resend_time", "0.01");
    Rely_SetOption("ack_send_time", "0.01");
    const int buffer = MakeBuffer("once");
    Real("network_send_udp", {R(a), S("127.0.0.1"), R(portB), R(buffer), R(4)});
    ASSERT_TRUE(TickUntil([&] { return DataAt(b).size() == 1; }));
    // The sender's copy, as a resend would bring it, sent while the number is remembered.
    std::string copy(12, '\0');
    copy += "once";
    copy[4] = char(kRelyReliable);
    WriteU32LE(reinterpret_cast<uint8_t*>(copy.data()) + 8, wire.seen.front().sequence);
    WriteU32LE(reinterpret_cast<uint8_t*>(copy.data()), CRC32_Buffer(copy.data() + 4, copy.size() - 4));
    const int copyBuffer = MakeBuffer(copy);
    Real("network_send_udp_raw", {R(a), S("127.0.0.1"), R(portB), R(copyBuffer), R(double(copy.size()))});
    // The slow frame: longer than the receiver's memory of 0.13 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 10; ++i)
        Network_Tick();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(DataAt(b).size(), 1u);
    EXPECT_NE(out.find("Already received packet "), std::string::npos);
}

TEST_F(Reliable, TwoHundredFiftyFourInOneIntervalSendOneAckAtOnce)
{
    Rely_SetOption("ack_send_time", "10");
    const int buffer = MakeBuffer("x");
    for (int i = 0; i < 254; ++i)
        Real("network_send_udp", {R(a), S("127.0.0.1"), R(portB), R(buffer), R(1)});
    ASSERT_TRUE(TickUntil([&] { return EventsOfType(3).size() == 254; }));
    // One acknowledgement, and a second when a resend came (a frame slower than the resend time
    // can send one) after the ring filled.
    EXPECT_GE(CountSent(2), 1);
    EXPECT_LE(CountSent(2), CountSent(1) > 254 ? 2 : 1);
    // The acknowledgement frees the sender's records (the ack itself waits for its own).
    ASSERT_TRUE(TickUntil([&] { return Rely_PendingResends() <= 1; }));
}

TEST_F(Reliable, PlainDatagramsLoseTheirHeaderAndAreNotAcknowledged)
{
    std::string plain(8, '\0');
    plain += "plain!";
    WriteU32LE(reinterpret_cast<uint8_t*>(plain.data()), CRC32_Buffer(plain.data() + 4, plain.size() - 4));
    const int buffer = MakeBuffer(plain);
    Real("network_send_udp_raw", {R(a), S("127.0.0.1"), R(portB), R(buffer), R(double(plain.size()))});
    // Too short for their type: the malformed message.
    const int shortBuffer = MakeBuffer(std::string("\0\0\0\0\1\0\0", 7));
    testing::internal::CaptureStdout();
    Real("network_send_udp_raw", {R(a), S("127.0.0.1"), R(portB), R(shortBuffer), R(7)});
    ASSERT_TRUE(TickUntil([&] { return EventsOfType(3).size() == 1; }));
    for (int i = 0; i < 20; ++i)
        Network_Tick();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(EventsOfType(3)[0].bytes, "plain!");
    EXPECT_EQ(EventsOfType(3).size(), 1u);
    EXPECT_EQ(Rely_PeerCount(), 0);
    EXPECT_EQ(CountSent(2), 0);
    EXPECT_NE(out.find("RELY: malformed packet from 127.0.0.1:"), std::string::npos);
}

}  // namespace
