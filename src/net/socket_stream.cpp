// The socket object's buffers, the reassembly of framed packets from a stream, the delivery
// of packets to scripts, the framed send and the trace dump.
#include "net/socket.h"

#include "core/system/console.h"
#include "data/buffer_table.h"
#include "net/handshake.h"
#include "net/net_events.h"
#include "net/server.h"
#include "core/memory/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// Reassembles packets from a byte stream and hands each one to a server or to scripts.
// ReceiveStream reads a header's worth of bytes, classifies them, grows the receive buffer as data
// arrives and passes the result to ProcessPacket or DeliverPacket; SendPacket puts the same
// framing header on outgoing payloads. The state kept between calls is in received and
// expectedTotal: expectedTotal is 0 while a header is being read, a packet's whole length once it
// is known, and -1 for unframed data. AllocReceiveBuffer has to succeed before ReceiveStream reads
// anything.
qnSocket::qnSocket(int32_t socketType) : type(socketType) {}

qnSocket::~qnSocket()
{
    Close();
    MemoryManager::Free(sendQueue);
}

void qnSocket::InitAccepted(int32_t fd, int32_t socketType, bool allocate)
{
    descriptor = fd;
    type = socketType;
    if (allocate)
        AllocReceiveBuffer(kClientReceiveBuffer);
}

void qnSocket::AllocReceiveBuffer(int32_t bytes)
{
    // Unlike the growth in ReceiveStream, this does not carry the old bytes over.
    MemoryManager::Free(receive);
    receive = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(bytes), __FILE__, __LINE__, true));
    // After a failed allocation the capacity is 0 and the buffer null, which ReceiveStream answers
    // with Nothing.
    receiveCapacity = receive != nullptr ? bytes : 0;
}

void qnSocket::FreeBuffers()
{
    MemoryManager::Free(receive);
    MemoryManager::Free(delivery);
    // With the pointers cleared and the counters at 0, a half-read packet is forgotten and
    // ReceiveStream stays idle until a buffer is allocated again.
    receive = delivery = nullptr;
    receiveCapacity = deliveryCapacity = 0;
    expectedTotal = received = 0;
}

namespace {

enum class HeaderKind { Partial, Framed, Unframed, OverCap };

// Counts the header too, in 64 bits so that claimed lengths and doubled capacities compare without
// wrapping.
constexpr int64_t kMaxTotal = int64_t(kPacketMaxPayload) + kPacketHeaderSize;

// Whether the n bytes read so far are the start of a framing or debugger header.
bool StartsKnownHeader(const uint8_t* b, int32_t n)
{
    uint8_t framing[8], debug[8];
    WriteU32LE(framing, kPacketMagic);
    WriteU32LE(framing + 4, kPacketHeaderSize);
    WriteU32LE(debug, kDebugPacketMagic);
    WriteU32LE(debug + 4, kDebugPacketHeaderSize);
    // Only the bytes that have arrived are compared: with n = 3 the first three decide, so foreign
    // data is known as unframed without waiting for a whole header.
    const size_t m = size_t(n < 8 ? n : 8);
    return std::memcmp(b, framing, m) == 0 || std::memcmp(b, debug, m) == 0;
}

// How the first n (at most 12) bytes of a packet read; *total is a header's whole length.
HeaderKind ClassifyHeader(const uint8_t* b, int32_t n, int32_t* total)
{
    if (!StartsKnownHeader(b, n))
        return HeaderKind::Unframed;
    if (n < int32_t(kPacketHeaderSize))
        return HeaderKind::Partial;
    const int64_t third = ReadU32LE(b + 8);
    // The framing header claims its payload, so a third word of 100 means 112 bytes in all; the
    // debugger header states the whole length itself.
    const int64_t claimed = ReadU32LE(b) == kPacketMagic ? third + kPacketHeaderSize : third;
    if (claimed > kMaxTotal)
        return HeaderKind::OverCap;
    // A debugger total below the minimum is not believed, and the bytes count as unframed data.
    if (ReadU32LE(b) == kDebugPacketMagic && claimed < kDebugPacketMinTotal)
        return HeaderKind::Unframed;
    *total = int32_t(claimed);
    return HeaderKind::Framed;
}

// Zero is taken as the peer's close. For a negative n, errno must still be the one Recv left, so
// nothing may run between the two.
bool HardError(int32_t n) { return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK); }

}  // namespace

StreamRead qnSocket::ReceiveStream(qnServer* server)
{
    if (descriptor < 0 || receive == nullptr)
        return StreamRead::Nothing;
    bool any = false, closed = false;
    // Bounds one pass, so that a peer that sends without pause cannot hold the caller here; the
    // rest waits for the next call.
    int32_t budget = kReadBudgetPerPass;
    // The packet in hand goes to its reader; the state is reset first, so that a handler that
    // reads this socket again meanwhile starts a packet of its own.
    auto handOver = [&]() {
        const int32_t length = received;
        expectedTotal = received = 0;
        if (server != nullptr)
            server->ProcessPacket(this, receive, length);
        else
            DeliverPacket(length, receive);
    };
    while (!destroyed && descriptor >= 0 && budget > 0) {
        if (expectedTotal == 0) {
            // Asks only for the missing header bytes: with 5 received it reads at most 7 and
            // cannot run into the payload.
            const int32_t n = Recv(receive + received, int32_t(kPacketHeaderSize) - received, 0);
            if (n <= 0) {
                closed = HardError(n);
                break;
            }
            received += n;
            budget -= n;
            any = true;
            int32_t total = 0;
            switch (ClassifyHeader(receive, received, &total)) {
            // This continues the while loop, which then reads the rest of the header; if the
            // budget is spent, the bytes wait in receive for the next call.
            case HeaderKind::Partial: continue;
            case HeaderKind::Framed: expectedTotal = total; break;
            case HeaderKind::Unframed: expectedTotal = -1; break;
            case HeaderKind::OverCap:
                DebugConsole->Output("Socket %d: packet of %u bytes refused, connection dropped\n", socketId,
                                     ReadU32LE(receive + 8));
                expectedTotal = received = 0;
                return StreamRead::Dropped;
            }
        }
        // Checked before the next read because a framed packet without payload is complete at 12
        // bytes, and a Recv of 0 bytes would look like a close.
        if (expectedTotal > 0 && received >= expectedTotal) {
            handOver();
            continue;
        }
        if (received >= receiveCapacity) {
            // The buffer grows with the bytes that arrive, not with the length claimed. From 65536
            // with a total of 100000 it goes to 100000, not 131072. Unframed data has no total, so
            // only kMaxTotal limits it.
            int64_t grown = int64_t(receiveCapacity) * 2;
            if (expectedTotal > 0 && grown > expectedTotal)
                grown = expectedTotal;
            if (grown > kMaxTotal)
                grown = kMaxTotal;
            auto* bigger = static_cast<uint8_t*>(MemoryManager::Realloc(receive, size_t(grown), __FILE__, __LINE__, false));
            if (bigger == nullptr || grown <= receiveCapacity)
                return StreamRead::Dropped;
            receive = bigger;
            receiveCapacity = int32_t(grown);
        }
        // Stopping at the end of the packet in hand leaves the next header in the socket, to be
        // read to the start of the buffer.
        const int32_t target = expectedTotal > 0 && expectedTotal < receiveCapacity ? expectedTotal : receiveCapacity;
        int32_t want = target - received;
        if (want > budget)
            want = budget;
        const int32_t n = Recv(receive + received, want, 0);
        if (n <= 0) {
            closed = HardError(n);
            break;
        }
        received += n;
        budget -= n;
        any = true;
    }
    // Catches a framed packet completed by the last of the budget. Unframed data has no end of its
    // own, so what came in this pass goes out as one packet, even if the peer has closed.
    if (!destroyed && ((expectedTotal > 0 && received >= expectedTotal) || (expectedTotal < 0 && received > 0)))
        handOver();
    if (closed)
        return StreamRead::Closed;
    return any ? StreamRead::Data : StreamRead::Nothing;
}

// Writes from the start of receive, where ReceiveStream also assembles its packets, so it must not
// be called in the middle of one.
int32_t qnSocket::ReceiveUpTo(int32_t wanted)
{
    int32_t total = 0;
    while (descriptor >= 0) {
        const int32_t pending = BytesPending();
        if (pending <= 0)
            break;
        if (pending > receiveCapacity - total) {
            // Makes room for what was read, what is pending and some spare: 500 read and 1000
            // pending give 17884 bytes.
            const int64_t grown = int64_t(pending) + total + 16384;
            auto* bigger = static_cast<uint8_t*>(MemoryManager::Realloc(receive, size_t(grown), __FILE__, __LINE__, false));
            if (bigger == nullptr)
                break;
            receive = bigger;
            receiveCapacity = int32_t(grown);
        }
        int32_t ask = wanted < receiveCapacity - total ? wanted : receiveCapacity - total;
        const int32_t n = Recv(receive + total, ask, 0);
        if (n <= 0)
            break;
        total += n;
        if (n == wanted)
            break;
    }
    return total;
}

void qnSocket::DeliverPacket(int32_t length, const uint8_t* bytes)
{
    if (g_NetLayer.trace) {
        DebugConsole->Output("RCV : ");
        Network_HexDump(DebugConsole, bytes, length);
    }
    const uint8_t* payload = bytes;
    int32_t size = length;
    if (length >= int32_t(kPacketHeaderSize) && ReadU32LE(bytes) == kPacketMagic &&
        ReadU32LE(bytes + 4) == kPacketHeaderSize) {
        payload = bytes + kPacketHeaderSize;
        const uint32_t claimed = ReadU32LE(bytes + 8);
        // The claim is cut to the bytes present: 20 bytes that claim a payload of 50 deliver 8.
        size = claimed < uint32_t(length) - kPacketHeaderSize ? int32_t(claimed) : length - int32_t(kPacketHeaderSize);
    }
    const int32_t index = Buffer_Create(size, eBuffer_Fixed, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
        return;
    if (size > 0)
        std::memcpy(buffer->data, payload, size_t(size));
    // Saved before the event, because afterwards the buffer pointer may be stale and only a lookup
    // by index can be relied on.
    const uint64_t serial = buffer->serial;
    Network_PostDataEvent(socketId, index, size);
    // The handler may have deleted the buffer and made another at the same index.
    if (IBuffer* after = Buffer_Get(index); after != nullptr && after->serial == serial)
        Buffer_Free(index);
}

int32_t qnSocket::SendPacket(const uint8_t* bytes, int32_t length)
{
    // A length of 0 is allowed and sends a bare header.
    if (length < 0 || uint32_t(length) > kPacketMaxPayload)
        return -1;
    if (g_NetLayer.trace) {
        DebugConsole->Output("WRI : ");
        Network_HexDump(DebugConsole, bytes, length);
    }
    // One block lets header and payload go out in a single Send.
    std::unique_ptr<uint8_t[]> packet(new uint8_t[size_t(length) + kPacketHeaderSize]);
    WriteU32LE(packet.get(), kPacketMagic);
    WriteU32LE(packet.get() + 4, kPacketHeaderSize);
    WriteU32LE(packet.get() + 8, uint32_t(length));
    if (length > 0)
        std::memcpy(packet.get() + kPacketHeaderSize, bytes, size_t(length));
    return Send(packet.get(), length + int32_t(kPacketHeaderSize));
}

void Network_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length)
{
    for (int32_t at = 0; at < length; at += 16) {
        const int32_t end = at + 16 < length ? at + 16 : length;
        // A full line needs 12 characters of offset, 48 of hex, a tab, 32 of text and the
        // terminator, 94 in all.
        char line[16 * 3 + 16 * 2 + 32];
        int used = std::snprintf(line, sizeof line, "%08x :: ", unsigned(at));
        for (int32_t i = at; i < end; ++i)
            used += std::snprintf(line + used, sizeof line - size_t(used), " %02x", bytes[i]);
        line[used++] = '\t';
        for (int32_t i = at; i < end; ++i) {
            const uint8_t c = bytes[i];
            const bool shown = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            line[used++] = ' ';
            line[used++] = shown ? char(c) : '.';
        }
        line[used] = 0;
        console->Output("%s\n", line);
    }
}
