// Reliable datagrams: the sending side keeps each datagram until it is acknowledged (resent
// every "resend_time" seconds, one a frame); the receiving side checks the CRC, drops
// duplicates and acknowledges the rest in batches (at once when 254 are pending, else every
// "ack_send_time" seconds). A duplicate is acknowledged again, since its copy says that the
// acknowledgement was lost.
//
// The two rules a changer must keep. No copy of a datagram may reach a receiver that has
// forgotten its number, and no datagram is given up while its receiver answers and may still
// be waiting for it.
// - The sender gives a datagram up only once its first send is older than the give-up age
//   (GiveUpMicros) and either it has made its resends (kRelyMaxResends) or nothing has come
//   from its receiver for that long. Slow frames, in which a long resend list gives each
//   record its turn less often than every resend time, cost a record no resends.
// - The receiver forgets a number only when it was noted more than the horizon (HorizonMicros,
//   longer than the give-up age by a margin for the wire) before the start of the frame's
//   reading, so a late copy that was already waiting in the socket is read, and dropped,
//   first; and only once the sender can send no more copies: an acknowledgement of ours that
//   carried the number has itself been acknowledged (the sender had freed its record before
//   it answered), or nothing has come from the sender for the horizon (it has given up).
#include "net/reliable_udp.h"

#include "core/system/console.h"
#include "core/digests/crc32.h"
#include "data/buffer_table.h"
#include "net/socket.h"
#include "net/socket_address.h"
#include "net/socket_table.h"
#include "core/system/clock.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <strings.h>
#include <unordered_map>

namespace {

// The most numbers a peer keeps past the horizon while it waits to hear that the sender can
// send them no more; beyond it the oldest are forgotten.
constexpr size_t kRelyMaxLingering = 4096;

// A number a peer remembers.
struct Remembered {
    bool confirmed = false;   // an acknowledgement of ours that carried it was acknowledged
    bool lingering = false;   // past the horizon, waiting for that or for the peer to be quiet
};

struct RelyPeer {
    std::string address;
    int32_t port = 0;
    int32_t socketId = -1;
    uint32_t ring[kRelyRingSize] = {};
    uint8_t head = 0;
    uint8_t tail = 0;
    int64_t lastAck = 0;
    int64_t lastHeard = 0;
    // Every number remembered; the times from which they age out (when noted, or when a
    // lingering one was confirmed), in that order; the lingering ones, oldest first.
    std::unordered_map<uint32_t, Remembered> seen;
    std::deque<std::pair<int64_t, uint32_t>> seenOrder;
    std::deque<uint32_t> lingering;

    int32_t Pending() const { return tail >= head ? tail - head : tail + kRelyRingSize - head; }
};

struct RelyResend {
    uint32_t sequence = 0;
    uint8_t type = kRelyReliable;
    int32_t buffer = -1;
    uint64_t serial = 0;
    std::string address;
    // The receiver's address as its datagrams name it (the host resolved), empty when the
    // host does not resolve.
    std::string peerAddress;
    int32_t port = 0;
    int32_t socketId = -1;
    int64_t sent = 0;
    int64_t firstSent = 0;
    int32_t resends = 0;
};

struct RelySettings {
    float resendTime = 3.0f;
    float ackSendTime = 1.0f;
};

RelySettings s_settings;
uint32_t s_sequence = 1;
std::list<RelyPeer> s_peers;
std::list<RelyResend> s_resends;
// When the last timer pass ended: every socket read of the frame after it began later.
int64_t s_lastTickEnd = 0;

// How old a datagram's first send may be for a copy to go: the time its resends take at their
// own pace. A long resend list only makes it fewer resends, never later ones.
int64_t GiveUpMicros() { return int64_t(double(s_settings.resendTime) * (kRelyMaxResends + 1) * 1e6); }

// How long a peer's numbers are remembered: the give-up age and a margin of one resend time and
// one acknowledgement time for a copy on the wire.
int64_t HorizonMicros()
{
    return int64_t((double(s_settings.resendTime) * (kRelyMaxResends + 2) + double(s_settings.ackSendTime)) * 1e6);
}

// The host as the address text of the datagrams that come from it; empty when it does not resolve.
std::string PeerAddressOf(int32_t socketId, const char* host)
{
    qnSocket* socket = Network_EntrySocket(socketId);
    sockaddr_storage address = {};
    socklen_t length = 0;
    if (socket == nullptr || !SocketAddress_Resolve(host, socket->ipv6, &address, &length))
        return {};
    char text[64];
    SocketAddress_Text(&address, text, sizeof text);
    return text;
}

int32_t SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes, int32_t length)
{
    qnSocket* socket = Network_EntrySocket(socketId);
    if (socket == nullptr)
        return -1;
    return socket->SendTo(host, port, bytes, length, false);
}

void WriteHeader(uint8_t* out, uint8_t type, uint32_t sequence, int32_t length)
{
    std::memset(out, 0, 8);
    out[4] = type;
    WriteU32LE(out + 8, sequence);
    WriteU32LE(out, CRC32_Buffer(out + 4, size_t(length - 4)));
}

// Builds a type-1 or type-2 datagram in a new fast buffer, sends it and keeps it for resends
// -> the send's result.
int32_t SendKept(int32_t socketId, const char* host, int32_t port, uint8_t type, const uint8_t* payload,
                 int32_t size)
{
    const uint32_t sequence = s_sequence++;
    const int32_t index = Buffer_Create(size + kRelyHeader, eBuffer_Fast, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
        return -1;
    if (size > 0)
        std::memcpy(buffer->data + kRelyHeader, payload, size_t(size));
    WriteU32LE(buffer->data + 8, sequence);
    WriteHeader(buffer->data, type, sequence, size + kRelyHeader);
    // Stamped before the send: a receiver cannot note the number earlier than this.
    const int64_t now = Timing_GetTime();
    const int32_t sent = SendRaw(socketId, host, port, buffer->data, size + kRelyHeader);
    s_resends.push_back(
        RelyResend{sequence, type, index, buffer->serial, host, PeerAddressOf(socketId, host), port, socketId, now, now, 0});
    return sent;
}

RelyPeer* FindPeer(int32_t socketId, const char* address, int32_t port)
{
    for (RelyPeer& p : s_peers)
        if (p.port == port && p.socketId == socketId && p.address == address)
            return &p;
    return nullptr;
}

void SendPendingAcks(RelyPeer& peer)
{
    uint32_t numbers[kRelyRingSize];
    int32_t count = 0;
    for (uint8_t at = peer.head; at != peer.tail; at = uint8_t((at + 1) % kRelyRingSize))
        numbers[count++] = peer.ring[at];
    Rely_SendAck(peer.socketId, peer.address.c_str(), peer.port, numbers, count);
    peer.head = peer.tail;
    peer.lastAck = Timing_GetTime();
}

// Forgets a lingering number (one that was confirmed since is no longer lingering).
void ForgetLingering(RelyPeer& peer, uint32_t number)
{
    auto it = peer.seen.find(number);
    if (it != peer.seen.end() && it->second.lingering)
        peer.seen.erase(it);
}

// Forgets the numbers noted more than the horizon before the cutoff (the time from which every
// copy still to be read had to come later) whose sender can send no more copies: the number's
// acknowledgement was confirmed, or the sender has been quiet for the horizon. The others
// linger until one of those comes, or until too many linger.
void ForgetOldNumbers(RelyPeer& peer, int64_t cutoff)
{
    const int64_t horizon = HorizonMicros();
    const bool quiet = cutoff - peer.lastHeard > horizon;
    while (!peer.seenOrder.empty() && cutoff - peer.seenOrder.front().first > horizon) {
        auto it = peer.seen.find(peer.seenOrder.front().second);
        peer.seenOrder.pop_front();
        if (it == peer.seen.end())
            continue;
        if (it->second.confirmed || quiet) {
            peer.seen.erase(it);
        } else {
            it->second.lingering = true;
            peer.lingering.push_back(it->first);
        }
    }
    while (!peer.lingering.empty() && (quiet || peer.lingering.size() > kRelyMaxLingering)) {
        ForgetLingering(peer, peer.lingering.front());
        peer.lingering.pop_front();
    }
}

// The peer acknowledged an acknowledgement of ours: it had freed the records of the numbers it
// carried before it answered, so it sends them no more. A lingering number ages out from now,
// for a copy still on the wire.
void ConfirmAcknowledged(const RelyResend& ack)
{
    IBuffer* buffer = Buffer_Get(ack.buffer);
    RelyPeer* peer = FindPeer(ack.socketId, ack.address.c_str(), ack.port);
    if (buffer == nullptr || buffer->serial != ack.serial || peer == nullptr)
        return;
    const int64_t now = Timing_GetTime();
    for (int32_t at = kRelyHeader; at + 4 <= buffer->size; at += 4) {
        auto it = peer->seen.find(ReadU32LE(buffer->data + at));
        if (it == peer->seen.end())
            continue;
        it->second.confirmed = true;
        if (it->second.lingering) {
            it->second.lingering = false;
            peer->seenOrder.emplace_back(now, it->first);
        }
    }
}

// Adds a number to the peer's pending acknowledgements; a full ring sends them at once.
void Pend(RelyPeer& peer, uint32_t number)
{
    peer.ring[peer.tail] = number;
    peer.tail = uint8_t((peer.tail + 1) % kRelyRingSize);
    if (peer.Pending() == kRelyRingSize - 1)
        SendPendingAcks(peer);
}

// Keeps at most the cap of peers for a socket: the one heard from longest ago goes.
void CapPeers(int32_t socketId)
{
    int32_t count = 0;
    auto oldest = s_peers.end();
    for (auto it = s_peers.begin(); it != s_peers.end(); ++it) {
        if (it->socketId != socketId)
            continue;
        ++count;
        if (oldest == s_peers.end() || it->lastHeard < oldest->lastHeard)
            oldest = it;
    }
    if (count > kRelyMaxPeersPerSocket)
        s_peers.erase(oldest);
}

void FreeRecord(const RelyResend& r)
{
    if (IBuffer* b = Buffer_Get(r.buffer); b != nullptr && b->serial == r.serial)
        Buffer_Free(r.buffer);
}

// When something last came from each peer, by socket, port and address; made at most once a
// timer pass, when a record first asks.
struct HeardTimes {
    bool made = false;
    std::unordered_map<std::string, int64_t> byPeer;

    static std::string Key(int32_t socketId, int32_t port, const std::string& address)
    {
        return std::to_string(socketId) + ":" + std::to_string(port) + ":" + address;
    }
    // False when the record's receiver was never heard from, or not for the give-up age.
    bool Answers(const RelyResend& r, int64_t now)
    {
        if (!made) {
            for (const RelyPeer& p : s_peers)
                byPeer[Key(p.socketId, p.port, p.address)] = p.lastHeard;
            made = true;
        }
        auto it = byPeer.find(Key(r.socketId, r.port, r.peerAddress));
        return it != byPeer.end() && now - it->second <= GiveUpMicros();
    }
};

// A record is given up once its first send is older than the give-up age and it has made its
// resends or its receiver does not answer: one that waited for its turns still gets them all.
bool PastGiveUp(const RelyResend& r, int64_t now, HeardTimes& heard)
{
    return now - r.firstSent > GiveUpMicros() && (r.resends >= kRelyMaxResends || !heard.Answers(r, now));
}

void GiveUp(const RelyResend& r)
{
    DebugConsole->Output("RELY: no acknowledgement for packet %u to %s:%d, giving up\n", r.sequence, r.address.c_str(),
                         r.port);
    FreeRecord(r);
}

// Frees every record given up wherever it stands in the list, so the list never holds more
// than was sent within that age and what a receiver that answers still waits for.
void GiveUpExpired(int64_t now, HeardTimes& heard)
{
    for (auto it = s_resends.begin(); it != s_resends.end();) {
        if (PastGiveUp(*it, now, heard)) {
            GiveUp(*it);
            it = s_resends.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, int32_t bufferIndex, int32_t size)
{
    IBuffer* source = Buffer_Get(bufferIndex);
    if (source == nullptr || size < 0 || size > source->size)
        return -1;
    const int32_t sent = SendKept(socketId, host, port, kRelyReliable, source->data, size);
    if (sent > kRelyHeader)
        return sent - kRelyHeader;
    if (sent >= 0)
        return -4;
    return sent - kRelyHeader;
}

int32_t Rely_SendAck(int32_t socketId, const char* host, int32_t port, const uint32_t* numbers, int32_t count)
{
    uint8_t payload[kRelyRingSize * 4];
    for (int32_t i = 0; i < count; ++i)
        WriteU32LE(payload + i * 4, numbers[i]);
    return SendKept(socketId, host, port, kRelyAck, payload, count * 4);
}

const uint8_t* Rely_ReadPacket(int32_t socketId, const uint8_t* datagram, int32_t length, const char* address,
                               int32_t port, int32_t* payloadLength)
{
    // A datagram of an unknown type needs only its CRC and type byte to be reported as such.
    const uint8_t type = length > 4 ? datagram[4] : 0xFF;
    const int32_t header = type == kRelyPlain ? kRelyPlainHeader : type <= kRelyAck ? kRelyHeader : 5;
    if (length < header) {
        DebugConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", address, port);
        return nullptr;
    }
    if (CRC32_Buffer(datagram + 4, size_t(length - 4)) != ReadU32LE(datagram)) {
        DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return nullptr;
    }
    switch (type) {
    case kRelyAck: {
        if (!Rely_NoteReceived(socketId, address, port, ReadU32LE(datagram + 8)))
            return nullptr;
        const int32_t count = (length - kRelyHeader) / 4;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t number = ReadU32LE(datagram + kRelyHeader + i * 4);
            for (auto it = s_resends.begin(); it != s_resends.end(); ++it) {
                if (it->sequence == number) {
                    if (it->type == kRelyAck)
                        ConfirmAcknowledged(*it);
                    FreeRecord(*it);
                    s_resends.erase(it);
                    break;
                }
            }
        }
        return nullptr;
    }
    case kRelyReliable:
        if (!Rely_NoteReceived(socketId, address, port, ReadU32LE(datagram + 8)))
            return nullptr;
        *payloadLength = length - kRelyHeader;
        return datagram + kRelyHeader;
    case kRelyPlain: *payloadLength = length - kRelyPlainHeader; return datagram + kRelyPlainHeader;
    default:
        DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return nullptr;
    }
}

bool Rely_NoteReceived(int32_t socketId, const char* address, int32_t port, uint32_t number)
{
    const int64_t now = Timing_GetTime();
    RelyPeer* peer = FindPeer(socketId, address, port);
    if (peer != nullptr) {
        if (peer->seen.count(number) != 0) {
            DebugConsole->Output("Already received packet %d from %s:%d\n", int32_t(number), address, port);
            peer->lastHeard = now;
            Pend(*peer, number);
            return false;
        }
    } else {
        s_peers.emplace_back();
        peer = &s_peers.back();
        peer->address = address;
        peer->port = port;
        peer->socketId = socketId;
        peer->lastAck = now;
        peer->lastHeard = now;
        CapPeers(socketId);
        peer = FindPeer(socketId, address, port);
        if (peer == nullptr)
            return true;
    }
    peer->lastHeard = now;
    peer->seen.emplace(number, Remembered{});
    peer->seenOrder.emplace_back(now, number);
    Pend(*peer, number);
    return true;
}

void Network_ReliableTick()
{
    const int64_t now = Timing_GetTime();
    const int64_t horizon = HorizonMicros();
    for (auto it = s_peers.begin(); it != s_peers.end();) {
        RelyPeer& peer = *it;
        if (float(double(now - peer.lastAck) / 1000000.0) > s_settings.ackSendTime && peer.Pending() > 0)
            SendPendingAcks(peer);
        ForgetOldNumbers(peer, s_lastTickEnd);
        if (peer.Pending() == 0 && peer.seen.empty() && now - peer.lastHeard > horizon)
            it = s_peers.erase(it);
        else
            ++it;
    }
    HeardTimes heard;
    GiveUpExpired(now, heard);
    while (!s_resends.empty()) {
        RelyResend record = s_resends.front();
        if (float(double(now - record.sent) / 1000000.0) <= s_settings.resendTime)
            break;
        s_resends.pop_front();
        IBuffer* buffer = Buffer_Get(record.buffer);
        const bool alive = buffer != nullptr && buffer->serial == record.serial;
        // The age is read again just before the send: the bound holds for the moment the copy goes.
        if (alive && PastGiveUp(record, Timing_GetTime(), heard)) {
            GiveUp(record);
            continue;
        }
        if (alive && SendRaw(record.socketId, record.address.c_str(), record.port, buffer->data, buffer->size) >= 0) {
            record.sent = now;
            ++record.resends;
            s_resends.push_back(record);
            break;
        }
        FreeRecord(record);
    }
    s_lastTickEnd = Timing_GetTime();
}

void Rely_SetOption(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr)
        return;
    const float v = std::strtof(value, nullptr);
    if (strcasecmp(name, "resend_time") == 0 && v <= 30)
        s_settings.resendTime = v;
    else if (strcasecmp(name, "ack_send_time") == 0 && v <= 10)
        s_settings.ackSendTime = v;
}

void Rely_Shutdown()
{
    for (const RelyResend& r : s_resends)
        FreeRecord(r);
    s_resends.clear();
    s_peers.clear();
    s_settings = RelySettings{};
    s_lastTickEnd = 0;
}

int32_t Rely_PeerCount() { return int32_t(s_peers.size()); }

int32_t Rely_PendingResends() { return int32_t(s_resends.size()); }
