// The reliable-UDP layer of a script's datagram socket: every datagram sent with
// network_send_udp carries a CRC-32 and a sequence number and is resent until acknowledged;
// every one received is checked, acknowledged and freed of duplicates before the script sees
// it. A sender gives a datagram up once its first send is older than the give-up age and it
// has made its resends, or its receiver has not answered for that age; a receiver remembers
// each number for longer than that age and until the sender can send no more copies, so no
// copy can come after its number is forgotten. Peers idle for as long as that memory are
// freed, and a socket keeps a limited number of peers.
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
constexpr int32_t kRelyMaxPeersPerSocket = 256;

int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, int32_t bufferIndex, int32_t size);
int32_t Rely_SendAck(int32_t socketId, const char* host, int32_t port, const uint32_t* numbers, int32_t count);
// The payload within the datagram (its length in *payloadLength), or null when the datagram
// was consumed or discarded.
const uint8_t* Rely_ReadPacket(int32_t socketId, const uint8_t* datagram, int32_t length, const char* address,
                               int32_t port, int32_t* payloadLength);
bool Rely_NoteReceived(int32_t socketId, const char* address, int32_t port, uint32_t number);
void Network_ReliableTick();
// "resend_time" (at most 30) and "ack_send_time" (at most 10), names without regard to case.
void Rely_SetOption(const char* name, const char* value);
// Frees every peer and record (their buffers too) and restores the settings.
void Rely_Shutdown();

// Counts for tests and the debugger.
int32_t Rely_PeerCount();
int32_t Rely_PendingResends();
