// The reliable-UDP layer of a script's datagram socket: every datagram sent with
// network_send_udp carries a CRC-32 and a sequence number and is resent until acknowledged;
// every one received is checked, acknowledged and freed of duplicates before the script sees
// it. What the layer holds for any one peer is bounded: a sender keeps at most
// kRelyMaxRecordsPerPeer datagrams and kRelyMaxBytesPerPeer bytes for one destination, and
// gives a datagram up once it is past the give-up age and has made its resends or its receiver
// has stopped acknowledging; a receiver remembers at most kRelyMaxRemembered numbers per sender
// (net/reliable_memory.h) for at most kRelyMaxPeersPerSocket senders a socket. An
// acknowledgement ends only the resends of datagrams sent to the address it came from.
#pragma once

#include <cstdint>

// The datagram types and header sizes.
constexpr uint8_t kRelyPlain = 0;
constexpr uint8_t kRelyReliable = 1;
constexpr uint8_t kRelyAck = 2;
constexpr int32_t kRelyPlainHeader = 8;
constexpr int32_t kRelyHeader = 12;
constexpr int32_t kRelyRingSize = 255;
// The resends a datagram makes at most; the give-up age in resend times is one more, so a
// datagram resent at its own pace has made them all by then.
constexpr int32_t kRelyMaxResends = 10;
// What one destination (a socket's datagrams to one address and port) may hold at once, in
// datagrams and in their bytes, header included; a send past either gives up the oldest.
constexpr int32_t kRelyMaxRecordsPerPeer = 4096;
constexpr int64_t kRelyMaxBytesPerPeer = 4 << 20;
constexpr int32_t kRelyMaxPeersPerSocket = 256;

int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, int32_t bufferIndex, int32_t size);
int32_t Rely_SendAck(int32_t socketId, const char* host, int32_t port, const uint32_t* numbers, int32_t count);
// The payload within the datagram (its length in *payloadLength), or null when the datagram
// was consumed or discarded.
const uint8_t* Rely_ReadPacket(int32_t socketId, const uint8_t* datagram, int32_t length, const char* address,
                               int32_t port, int32_t* payloadLength);
// False for a duplicate, and for a new sender while the socket holds its most senders, none of
// them quiet: that datagram is dropped unacknowledged, and its sender resends it.
bool Rely_NoteReceived(int32_t socketId, const char* address, int32_t port, uint32_t number);
void Network_ReliableTick();
// "resend_time" (at most 30) and "ack_send_time" (at most 10), names without regard to case.
void Rely_SetOption(const char* name, const char* value);
// Frees every peer and record (their buffers too) and restores the settings.
void Rely_Shutdown();

// Counts for tests and the debugger.
int32_t Rely_PeerCount();
// The datagrams waiting for acknowledgement, of one socket or (-1) of all.
int32_t Rely_PendingResends(int32_t socketId = -1);
// The sequence numbers the receiving side remembers, over every sender.
int32_t Rely_RememberedNumbers();
