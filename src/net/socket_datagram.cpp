// The datagram side of the socket object: reading a script's datagram socket (through the
// reliable layer when its flag is set) and sending one datagram to a named host.
#include "net/socket.h"

#include "net/handshake.h"
#include "net/reliable_udp.h"
#include "core/memory/memory.h"

#include <cstdlib>
#include <cstring>
#include <memory>

// Reads waiting datagrams one by one into the receive buffer and hands them on, and sends single
// datagrams bare or framed. The buffer is grown before each read, because what does not fit of a
// datagram is lost. The sender's address and port are stored before DeliverPacket runs. A null
// from the reliable layer means nothing to deliver, and the loop goes on. Delivery may close or
// destroy the socket, so both are tested on each turn.
void qnSocket::ReceiveDatagrams()
{
    for (int32_t count = 0; count < kDatagramsPerPass && !destroyed && descriptor >= 0; ++count) {
        if (!GrowForDatagram(&receive, &receiveCapacity, BytesPending()))
            return;
        int32_t fromPort = 0;
        char from[64];
        const int32_t n = RecvFrom(receive, receiveCapacity, 0, from, &fromPort);
        if (n < 1)
            return;
        std::memcpy(address, from, sizeof address);
        port = fromPort;
        const uint8_t* payload = receive;
        int32_t length = n;
        if (reliable) {
            payload = Rely_ReadPacket(socketId, receive, n, from, fromPort, &length);
            if (payload == nullptr)
                continue;
        }
        DeliverPacket(length, payload);
    }
}

bool GrowForDatagram(uint8_t** buffer, int32_t* capacity, int32_t pending)
{
    if (pending <= *capacity)
        return true;
    // From a capacity of 65536, a pending 70000 gives 98304, while a pending 200000 gives exactly
    // 200000.
    const int32_t grown = *capacity + 32768 > pending ? *capacity + 32768 : pending;
    // The result is held apart, so a failure leaves the caller's pointer and capacity as they
    // were.
    auto* bigger = static_cast<uint8_t*>(MemoryManager::Realloc(*buffer, size_t(grown), __FILE__, __LINE__, false));
    if (bigger == nullptr)
        return false;
    *buffer = bigger;
    *capacity = grown;
    return true;
}

int32_t qnSocket::SendTo(const char* host, int32_t toPort, const uint8_t* bytes, int32_t length, bool framed)
{
    if (length < 0)
        return -1;
    if (!framed) {
        const int32_t r = SendToAddress(host, toPort, bytes, length);
        // SendToAddress reports success as 0; the caller gets the byte count instead.
        return r < 0 ? r : length;
    }
    std::unique_ptr<uint8_t[]> datagram(new uint8_t[size_t(length) + kPacketHeaderSize]);
    WriteU32LE(datagram.get(), kPacketMagic);
    // The header is three little-endian words: magic, header size, payload length. The framed
    // result counts the header too.
    WriteU32LE(datagram.get() + 4, kPacketHeaderSize);
    WriteU32LE(datagram.get() + 8, uint32_t(length));
    if (length > 0)
        std::memcpy(datagram.get() + kPacketHeaderSize, bytes, size_t(length));
    const int32_t r = SendToAddress(host, toPort, datagram.get(), length + int32_t(kPacketHeaderSize));
    return r < 0 ? r : length + int32_t(kPacketHeaderSize);
}
