// Fuzzing the stream reader, shared by the libFuzzer target and the test that replays its
// corpus. The input's bytes reach a socket through a local socket pair in chunks; after each
// chunk one read pass runs, as the frame step makes it for a script's own socket, or as a
// server makes it for its client in login state 1 (greeted) or 2 (logged in). Every data
// event must hold no more bytes than were written, buffers stay within the packet cap, and a
// handler may destroy the socket.
//
// Layout: byte 0: bits 0-1 the reader (0 script socket, 1 client greeted, 2 client logged in),
// bit 2 the handler destroys the socket at its first data event. Then chunks, each one byte
// (low 2 bits) and its data: 0 literal bytes (length byte, bytes), 1 a framing header whose
// length is the next 4 bytes, 2 a debugger header whose total is the next 4 bytes, 3 zero
// bytes (count byte x 256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "net/handshake.h"
#include "net/net_events.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_table.h"

namespace net_stream_fuzz {

struct State {
    int64_t written = 0;
    bool destroyOnData = false;
    int32_t socketId = -1;
};
inline State s_state;

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void OnEvent(int32_t map, bool)
{
    // A data event's buffer exists while it runs and holds no more than was written.
    if (CDS_Map* m = DsMap_Get(map)) {
        ScriptValue key;
        InitValueString(&key, "size");
        const CDS_MapEntry* sizeEntry = m->Find(key);
        SetValueString(&key, "buffer");
        const CDS_MapEntry* bufferEntry = m->Find(key);
        ReleaseValue(key);
        if (sizeEntry != nullptr && bufferEntry != nullptr) {
            const IBuffer* buffer = Buffer_Get(int32_t(bufferEntry->value.real));
            Check(buffer != nullptr && buffer->size == int32_t(sizeEntry->value.real));
            Check(sizeEntry->value.real >= 0 && sizeEntry->value.real <= double(s_state.written));
        }
    }
    if (s_state.destroyOnData && s_state.socketId >= 0) {
        Network_DestroySocket(s_state.socketId);
        s_state.socketId = -1;
    }
}

inline void RunOne(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    const NetEventLink savedLink = g_NetEventLink;
    g_NetEventLink.dispatch = OnEvent;
    const int reader = data[0] & 3;
    s_state = State{};
    s_state.destroyOnData = (data[0] & 4) != 0;
    const int32_t index = Network_AllocSocketSlot();
    auto* socket = new qnSocket(kSocketTcp);
    socket->descriptor = pair[0];
    socket->socketId = index;
    g_SocketTable[index].socket = socket;
    qnServer* server = nullptr;
    if (reader == 0) {
        socket->AllocReceiveBuffer(kScriptReceiveBuffer);
    } else {
        // A server (never started) that owns the client, as an accept leaves it.
        server = new qnServer(false);
        server->type = kSocketTcp;
        server->clients[1] = socket;
        server->members = 1;
        server->clientCount = 1;
        g_SocketTable[index].clientOfServer = true;
        socket->AllocReceiveBuffer(kClientReceiveBuffer);
        socket->loginState = reader == 1 ? kLoginGreeted : kLoginConnected;
    }
    s_state.socketId = index;

    size_t at = 1;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    auto word = [&]() -> uint32_t {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= uint32_t(byte()) << (8 * i);
        return w;
    };
    while (at < size && s_state.socketId >= 0) {
        const uint8_t op = byte();
        std::string chunk;
        switch (op & 3) {
        case 0: {
            const size_t n = byte();
            chunk.assign(reinterpret_cast<const char*>(data + at), at + n <= size ? n : size - at);
            at += chunk.size();
            break;
        }
        case 1:
        case 2: {
            chunk.assign(12, '\0');
            auto* p = reinterpret_cast<uint8_t*>(chunk.data());
            WriteU32LE(p, (op & 3) == 1 ? kPacketMagic : kDebugPacketMagic);
            WriteU32LE(p + 4, (op & 3) == 1 ? kPacketHeaderSize : kDebugPacketHeaderSize);
            WriteU32LE(p + 8, word());
            break;
        }
        default: chunk.assign(size_t(byte()) * 256, '\0'); break;
        }
        if (!chunk.empty()) {
            const ssize_t n = send(pair[1], chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                s_state.written += n;
        }
        NetworkBusy busy;
        const StreamRead read = socket->ReceiveStream(server);
        if (!socket->destroyed)
            Check(socket->receiveCapacity <= int64_t(kPacketMaxPayload) + kPacketHeaderSize);
        if (socket->destroyed || !g_SocketTable[index].used || g_SocketTable[index].socket != socket)
            s_state.socketId = -1;
        else if (read == StreamRead::Dropped || read == StreamRead::Closed) {
            if (server != nullptr)
                server->Disconnect(socket);   // as the server's poll takes a client that went
            break;
        }
    }
    close(pair[1]);
    if (g_SocketTable[index].used && g_SocketTable[index].socket == socket)
        Network_DestroySocket(index);
    if (server != nullptr) {
        server->clients[1] = nullptr;
        delete server;
    }
    g_NetEventLink = savedLink;
}

}  // namespace net_stream_fuzz
