// Reliable datagrams: the sending side keeps each datagram until it is acknowledged (resent
// every "resend_time" seconds, one a frame); the receiving side checks the CRC, drops
// duplicates and acknowledges the rest in batches (at once when 254 are pending, else every
// "ack_send_time" seconds). A duplicate is acknowledged again, since its copy says that the
// acknowledgement was lost.
//
// The rules a changer must keep.
// - No datagram is given up while its receiver acknowledges, however slowly frames come or
//   however long the process stalls. A datagram goes once it has made its resends
//   (kRelyMaxResends), or once its first send is older than the give-up age (GiveUpMicros) and
//   its receiver has sent no acknowledgement for that age and one acknowledgement time (Quiet).
//   Both ages run on the layer's clock (LayerNow), which counts a gap between two frames as at
//   most one resend time: a stall is judged by what arrived, after the frame has read what was
//   queued meanwhile, and costs resends, never a payload. Slow frames, in which a long resend
//   list gives each record its turn less often than every resend time, cost a record no resends.
// - Whatever a peer does, its destination holds at most kRelyMaxRecordsPerPeer datagrams and
//   kRelyMaxBytesPerPeer bytes: a send past either gives up the destination's oldest datagram.
// - An acknowledgement ends only the datagrams sent to the socket, address and port it came
//   from.
// - A receiver never delivers a number twice: what it remembers of a sender (RelyMemory) is
//   forgotten only once the sender can send no more copies, never by time alone, and past its
//   bound an unconfirmed number is folded into a floor rather than forgotten. A new sender is
//   refused, not let in by forgetting another, while the socket holds its most senders and none
//   has been quiet for the horizon.
#include "net/reliable_udp.h"

#include "core/system/console.h"
#include "core/digests/crc32.h"
#include "data/buffer_table.h"
#include "net/reliable_memory.h"
#include "net/socket.h"
#include "net/socket_address.h"
#include "net/socket_table.h"
#include "core/system/clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <list>
#include <map>
#include <string>
#include <strings.h>
#include <tuple>
#include <unordered_map>

namespace {

struct RelyPeer {
    std::string address;
    int32_t port = 0;
    int32_t socketId = -1;
    uint32_t ring[kRelyRingSize] = {};
    uint8_t head = 0;
    uint8_t tail = 0;
    int64_t lastAck = 0;     // the monotonic clock, for the acknowledgement timer
    int64_t lastHeard = 0;   // the layer's clock
    RelyMemory memory;

    int32_t Pending() const { return tail >= head ? tail - head : tail + kRelyRingSize - head; }
};

struct RelyTarget;

struct RelyResend {
    uint32_t sequence = 0;
    uint8_t type = kRelyReliable;
    int32_t buffer = -1;
    uint64_t serial = 0;
    std::string host;   // as the game named it
    int32_t port = 0;
    int32_t socketId = -1;
    int32_t size = 0;
    int64_t sent = 0;        // the last send, on the monotonic clock
    int64_t firstSent = 0;   // the first, on the layer's clock
    int32_t resends = 0;
    RelyTarget* target = nullptr;
};

using Record = std::list<RelyResend>::iterator;

// One destination: a socket's datagrams to one address (as the datagrams that come from it name
// it; empty when the host does not resolve) and port.
struct RelyTarget {
    int64_t lastAnswer = 0;   // when an acknowledgement last came from it, or when it was made
    int32_t records = 0;
    int64_t bytes = 0;
    // Its records' numbers in the order of their first sends; a number no longer held, or held
    // for another destination, is skipped when met.
    std::deque<uint32_t> order;
};

using TargetKey = std::tuple<int32_t, int32_t, std::string>;   // socket, port, address

struct RelySettings {
    float resendTime = 3.0f;
    float ackSendTime = 1.0f;
};

RelySettings s_settings;
uint32_t s_sequence = 1;
std::list<RelyPeer> s_peers;
std::list<RelyResend> s_resends;   // in order of their last sends
std::unordered_map<uint32_t, Record> s_bySequence;
std::map<TargetKey, RelyTarget> s_targets;
// The layer's clock at the last timer pass, and the monotonic clock then.
int64_t s_layerTime = 0;
int64_t s_layerWall = 0;

int64_t Micros(double seconds) { return int64_t(seconds * 1e6); }

// How old a datagram's first send may be for a copy to go: the time its resends take at their
// own pace. A long resend list only makes it fewer resends, never later ones.
int64_t GiveUpMicros() { return Micros(double(s_settings.resendTime) * (kRelyMaxResends + 1)); }

// How long a receiver may leave us without an acknowledgement before its datagrams past the
// give-up age go: that age and one acknowledgement time, in which an answering receiver answers.
int64_t QuietMicros() { return GiveUpMicros() + Micros(s_settings.ackSendTime); }

// How long a confirmed number is still remembered, for a copy delayed on the wire.
int64_t ConfirmMarginMicros() { return Micros(double(s_settings.resendTime) + double(s_settings.ackSendTime)); }

// How long a sender must be quiet before its peer record may go: the give-up age and a margin
// of one resend time and one acknowledgement time.
int64_t HorizonMicros()
{
    return Micros(double(s_settings.resendTime) * (kRelyMaxResends + 2) + double(s_settings.ackSendTime));
}

// The most the layer's clock moves between two timer passes: one resend time (1 ms at least).
int64_t StepCapMicros() { return std::max<int64_t>(Micros(s_settings.resendTime), 1000); }

// The clock starts at its first reading.
int64_t LayerTimeAt(int64_t wall)
{
    if (s_layerWall == 0)
        s_layerWall = wall;
    return s_layerTime + std::clamp<int64_t>(wall - s_layerWall, 0, StepCapMicros());
}

// The layer's clock: the monotonic clock less what a gap between timer passes (a long frame, a
// stalled or descheduled process) takes beyond one resend time. Every age and every silence
// runs on it, so a stall never ages a datagram or silences a receiver by more than that, and
// what the stall queued is read, at the next pass, before anything is judged.
int64_t LayerNow() { return LayerTimeAt(Timing_GetTime()); }

void AdvanceLayerClock()
{
    const int64_t wall = Timing_GetTime();
    s_layerTime = LayerTimeAt(wall);
    s_layerWall = wall;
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

RelyTarget* FindTarget(int32_t socketId, const char* address, int32_t port)
{
    auto it = s_targets.find(TargetKey{socketId, port, address});
    return it != s_targets.end() ? &it->second : nullptr;
}

// The record holding the number for that destination, or none.
Record* HeldFor(uint32_t number, const RelyTarget* target)
{
    auto it = s_bySequence.find(number);
    return it != s_bySequence.end() && it->second->target == target ? &it->second : nullptr;
}

void FreeBuffer(const RelyResend& r)
{
    if (IBuffer* b = Buffer_Get(r.buffer); b != nullptr && b->serial == r.serial)
        Buffer_Free(r.buffer);
}

// Frees a record (its buffer too); a destination left empty goes at the next timer pass.
void Release(Record record, bool givenUp)
{
    if (givenUp)
        DebugConsole->Output("RELY: no acknowledgement for packet %u to %s:%d, giving up\n", record->sequence,
                             record->host.c_str(), record->port);
    FreeBuffer(*record);
    --record->target->records;
    record->target->bytes -= record->size;
    s_bySequence.erase(record->sequence);
    s_resends.erase(record);
}

// Gives up the destination's oldest datagram -> false when it holds none.
bool GiveUpOldest(RelyTarget& target)
{
    while (!target.order.empty()) {
        Record* held = HeldFor(target.order.front(), &target);
        target.order.pop_front();
        if (held != nullptr) {
            Release(*held, true);
            return true;
        }
    }
    return false;
}

// Drops the numbers of records gone since, once they outnumber the held ones.
void CompactOrder(RelyTarget& target)
{
    if (target.order.size() <= 2 * size_t(target.records) + 64)
        return;
    std::deque<uint32_t> kept;
    for (uint32_t number : target.order)
        if (HeldFor(number, &target) != nullptr)
            kept.push_back(number);
    target.order.swap(kept);
}

// Keeps a sent datagram for resends, within its destination's bounds.
void Keep(RelyResend record)
{
    // A number the counter has come round to again ends the record that held it.
    if (auto old = s_bySequence.find(record.sequence); old != s_bySequence.end())
        Release(old->second, true);
    RelyTarget& target = *record.target;
    ++target.records;
    target.bytes += record.size;
    target.order.push_back(record.sequence);
    s_resends.push_back(std::move(record));
    s_bySequence[s_resends.back().sequence] = std::prev(s_resends.end());
    while ((target.records > kRelyMaxRecordsPerPeer || target.bytes > kRelyMaxBytesPerPeer) && GiveUpOldest(target)) {
    }
    CompactOrder(target);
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
    WriteHeader(buffer->data, type, sequence, size + kRelyHeader);
    const int64_t firstSent = LayerNow();
    const int64_t wall = Timing_GetTime();
    const int32_t sent = SendRaw(socketId, host, port, buffer->data, size + kRelyHeader);
    auto [slot, made] = s_targets.try_emplace(TargetKey{socketId, port, PeerAddressOf(socketId, host)});
    if (made)
        slot->second.lastAnswer = firstSent;
    Keep(RelyResend{sequence, type, index, buffer->serial, host, port, socketId, size + kRelyHeader, wall, firstSent,
                    0, &slot->second});
    return sent;
}

bool Quiet(const RelyTarget& target, int64_t now) { return now - target.lastAnswer > QuietMicros(); }

// A datagram goes once it has made its resends, each a resend time at least after the last, or
// once it is past the give-up age while its receiver is quiet.
bool PastGiveUp(const RelyResend& r, int64_t now)
{
    return r.resends >= kRelyMaxResends || (now - r.firstSent > GiveUpMicros() && Quiet(*r.target, now));
}

// Gives up the datagrams past the give-up age of every quiet destination, wherever they stand
// in the resend list, and forgets the destinations left empty.
void GiveUpUnanswered(int64_t now)
{
    for (auto it = s_targets.begin(); it != s_targets.end();) {
        RelyTarget& target = it->second;
        while (Quiet(target, now) && !target.order.empty()) {
            Record* held = HeldFor(target.order.front(), &target);
            if (held != nullptr && now - (*held)->firstSent <= GiveUpMicros())
                break;
            target.order.pop_front();
            if (held != nullptr)
                Release(*held, true);
        }
        it = target.records == 0 ? s_targets.erase(it) : std::next(it);
    }
}

RelyPeer* FindPeer(int32_t socketId, const char* address, int32_t port)
{
    for (RelyPeer& p : s_peers)
        if (p.port == port && p.socketId == socketId && p.address == address)
            return &p;
    return nullptr;
}

// A peer record for a new sender -> null when the socket holds its most senders and none of
// them has been quiet for the horizon: forgetting one that may still send copies could let a
// copy through twice, so the newcomer waits (its datagrams go unacknowledged and are resent).
RelyPeer* MakePeer(int32_t socketId, const char* address, int32_t port, int64_t now)
{
    int32_t count = 0;
    auto quietest = s_peers.end();
    for (auto it = s_peers.begin(); it != s_peers.end(); ++it) {
        if (it->socketId != socketId)
            continue;
        ++count;
        if (quietest == s_peers.end() || it->lastHeard < quietest->lastHeard)
            quietest = it;
    }
    if (count >= kRelyMaxPeersPerSocket) {
        if (now - quietest->lastHeard <= HorizonMicros())
            return nullptr;
        s_peers.erase(quietest);
    }
    RelyPeer& peer = s_peers.emplace_back();
    peer.address = address;
    peer.port = port;
    peer.socketId = socketId;
    peer.lastAck = Timing_GetTime();
    peer.lastHeard = now;
    return &peer;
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

// Adds a number to the peer's pending acknowledgements; a full ring sends them at once.
void Pend(RelyPeer& peer, uint32_t number)
{
    peer.ring[peer.tail] = number;
    peer.tail = uint8_t((peer.tail + 1) % kRelyRingSize);
    if (peer.Pending() == kRelyRingSize - 1)
        SendPendingAcks(peer);
}

enum class Noted { New, Duplicate, Refused };

Noted Note(int32_t socketId, const char* address, int32_t port, uint32_t number)
{
    const int64_t now = LayerNow();
    RelyPeer* peer = FindPeer(socketId, address, port);
    if (peer == nullptr && (peer = MakePeer(socketId, address, port, now)) == nullptr)
        return Noted::Refused;
    peer->lastHeard = now;
    if (peer->memory.Knows(number)) {
        DebugConsole->Output("Already received packet %d from %s:%d\n", int32_t(number), address, port);
        Pend(*peer, number);
        return Noted::Duplicate;
    }
    peer->memory.Remember(number);
    Pend(*peer, number);
    return Noted::New;
}

// The peer acknowledged an acknowledgement of ours: it had freed the records of the numbers it
// carried before it answered, so it sends them no more.
void ConfirmAcknowledged(const RelyResend& ack)
{
    IBuffer* buffer = Buffer_Get(ack.buffer);
    RelyPeer* peer = FindPeer(ack.socketId, ack.host.c_str(), ack.port);
    if (buffer == nullptr || buffer->serial != ack.serial || peer == nullptr)
        return;
    const int64_t now = LayerNow();
    for (int32_t at = kRelyHeader; at + 4 <= buffer->size; at += 4)
        peer->memory.Confirm(ReadU32LE(buffer->data + at), now);
}

// An acknowledgement from a destination: it answers, and the datagrams it lists that were sent
// to it are done.
void TakeAcknowledgement(int32_t socketId, const uint8_t* datagram, int32_t length, const char* address, int32_t port)
{
    RelyTarget* target = FindTarget(socketId, address, port);
    if (target != nullptr)
        target->lastAnswer = LayerNow();
    if (Note(socketId, address, port, ReadU32LE(datagram + 8)) == Noted::Duplicate || target == nullptr)
        return;
    const int32_t count = (length - kRelyHeader) / 4;
    for (int32_t i = 0; i < count; ++i) {
        Record* held = HeldFor(ReadU32LE(datagram + kRelyHeader + i * 4), target);
        if (held == nullptr)
            continue;
        if ((*held)->type == kRelyAck)
            ConfirmAcknowledged(**held);
        Release(*held, false);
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
    case kRelyAck: TakeAcknowledgement(socketId, datagram, length, address, port); return nullptr;
    case kRelyReliable:
        if (Note(socketId, address, port, ReadU32LE(datagram + 8)) != Noted::New)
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
    return Note(socketId, address, port, number) == Noted::New;
}

void Network_ReliableTick()
{
    AdvanceLayerClock();
    const int64_t now = s_layerTime;
    const int64_t wall = Timing_GetTime();
    for (auto it = s_peers.begin(); it != s_peers.end();) {
        RelyPeer& peer = *it;
        if (float(double(wall - peer.lastAck) / 1000000.0) > s_settings.ackSendTime && peer.Pending() > 0)
            SendPendingAcks(peer);
        peer.memory.ForgetConfirmedBefore(now - ConfirmMarginMicros());
        if (peer.Pending() == 0 && peer.memory.Empty() && now - peer.lastHeard > HorizonMicros())
            it = s_peers.erase(it);
        else
            ++it;
    }
    GiveUpUnanswered(now);
    while (!s_resends.empty()) {
        const Record record = s_resends.begin();
        if (float(double(wall - record->sent) / 1000000.0) <= s_settings.resendTime)
            break;
        IBuffer* buffer = Buffer_Get(record->buffer);
        const bool alive = buffer != nullptr && buffer->serial == record->serial;
        if (alive && PastGiveUp(*record, now)) {
            Release(record, true);
            continue;
        }
        if (alive && SendRaw(record->socketId, record->host.c_str(), record->port, buffer->data, buffer->size) >= 0) {
            record->sent = wall;
            ++record->resends;
            s_resends.splice(s_resends.end(), s_resends, record);
            break;
        }
        Release(record, false);
    }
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
        FreeBuffer(r);
    s_resends.clear();
    s_bySequence.clear();
    s_targets.clear();
    s_peers.clear();
    s_settings = RelySettings{};
    s_layerTime = 0;
    s_layerWall = 0;
}

int32_t Rely_PeerCount() { return int32_t(s_peers.size()); }

int32_t Rely_PendingResends(int32_t socketId)
{
    if (socketId < 0)
        return int32_t(s_resends.size());
    int32_t count = 0;
    for (const RelyResend& r : s_resends)
        count += r.socketId == socketId;
    return count;
}

int32_t Rely_RememberedNumbers()
{
    size_t count = 0;
    for (const RelyPeer& p : s_peers)
        count += p.memory.Count();
    return int32_t(count);
}
