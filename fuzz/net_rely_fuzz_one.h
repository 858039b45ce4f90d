// Fuzzing the reliable-UDP reader with datagram delivery and timers, shared by the libFuzzer
// target and the test that replays its corpus. The datagrams go to a reliable datagram socket
// of the socket table through Rely_ReadPacket as its read makes them; sends of the layer
// (acknowledgements, resends) are built and counted as sent but go nowhere. A payload must lie
// within the datagram received.
//
// Layout: byte 0: bit 0 each datagram gets a correct CRC, bit 1 the timers run with zero
// intervals. Then datagrams, each a length byte, a sender port byte and the bytes; a length
// byte of 255 runs the timers instead, and 254 sends a reliable datagram of the next byte's
// size to the sender port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/digests/crc32.h"
#include "data/buffer_table.h"
#include "net/net_events.h"
#include "net/reliable_udp.h"
#include "net/socket.h"
#include "net/socket_table.h"

namespace net_rely_fuzz {

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void NoGame(int32_t, bool) {}

// The layer's own sends (acknowledgements, resends) are taken as sent and go nowhere.
inline int32_t Swallow(int32_t, const uint8_t*, int32_t length, const sockaddr*, socklen_t) { return length; }

inline void RunOne(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const NetEventLink savedLink = g_NetEventLink;
    const NetDatagramHook savedHook = g_NetDatagramHook;
    g_NetEventLink.dispatch = NoGame;
    g_NetDatagramHook.send = Swallow;
    const bool goodCrc = (data[0] & 1) != 0;
    if ((data[0] & 2) != 0) {
        Rely_SetOption("resend_time", "0");
        Rely_SetOption("ack_send_time", "0");
    }
    const int32_t index = Network_AllocSocketSlot();
    auto* socket = new qnSocket(kSocketUdp);
    socket->socketId = index;
    socket->reliable = true;
    g_SocketTable[index].socket = socket;
    socket->CreateDescriptor();
    socket->BindAny(0);
    socket->AllocReceiveBuffer(kScriptReceiveBuffer);

    size_t at = 1;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t length = byte();
        const int32_t port = 40000 + byte();
        if (length == 255) {
            Network_ReliableTick();
            continue;
        }
        if (length == 254) {
            const int32_t n = byte();
            const int32_t buffer = Buffer_Create(n, eBuffer_Fixed, 1);
            Rely_SendReliable(index, "127.0.0.1", port, buffer, n);
            Buffer_Free(buffer);
            continue;
        }
        std::string datagram(reinterpret_cast<const char*>(data + at), at + length <= size ? length : size - at);
        at += datagram.size();
        auto* bytes = reinterpret_cast<uint8_t*>(datagram.data());
        if (goodCrc && datagram.size() >= 4)
            WriteU32LE(bytes, CRC32_Buffer(bytes + 4, datagram.size() - 4));
        int32_t payloadLength = -1;
        const uint8_t* payload =
            Rely_ReadPacket(index, bytes, int32_t(datagram.size()), "127.0.0.1", port, &payloadLength);
        if (payload != nullptr) {
            Check(payload >= bytes && payloadLength >= 0 &&
                  payload + payloadLength <= bytes + datagram.size());
            socket->DeliverPacket(payloadLength, payload);
        }
    }
    Network_ReliableTick();
    Network_DestroySocket(index);
    Rely_Shutdown();
    g_NetEventLink = savedLink;
    g_NetDatagramHook = savedHook;
}

}  // namespace net_rely_fuzz
