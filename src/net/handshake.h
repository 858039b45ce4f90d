// The three values of the connect handshake that prove a peer is a program of this system:
// the greeting a server sends to each client it accepts, the client's answer and the
// server's acknowledgement. Script servers and the remote debugger's server share them.
#pragma once

#include <cstdint>

// 17 characters and the terminating NUL: the 18 bytes a non-raw server sends first.
constexpr char kHandshakeGreeting[] = "QNRUN-HELLO-V1.0!";
constexpr int32_t kHandshakeGreetingSize = 18;
static_assert(sizeof(kHandshakeGreeting) == kHandshakeGreetingSize);

// The client's 16-byte answer: two words, then 16.
constexpr uint32_t kHandshakeAnswer1 = 0x51A7C0DEu;
constexpr uint32_t kHandshakeAnswer2 = 0x0B0E5EEDu;
constexpr int32_t kHandshakeAnswerSize = 16;

// The server's 12-byte acknowledgement: two words, then 12.
constexpr uint32_t kHandshakeAck1 = 0x600DF00Du;
constexpr uint32_t kHandshakeAck2 = 0x0ACC0DE5u;
constexpr int32_t kHandshakeAckSize = 12;

// The framing header of a script packet and the header of a debugger packet.
constexpr uint32_t kPacketMagic = 0xDEADC0DEu;
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugPacketHeaderSize = 44;
// The smallest total a debugger header may claim: its four words.
constexpr uint32_t kDebugPacketMinTotal = 16;
// The largest payload a framed packet may carry; a peer that claims more is dropped.
constexpr uint32_t kPacketMaxPayload = 64u << 20;
