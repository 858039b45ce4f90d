// Fuzzing the remote debugger's request handling, shared by the libFuzzer target and the test
// that replays its corpus: the input is a sequence of requests of a logged-in debugger, each
// handed to the dispatch as the server hands over a packet it assembled; the replies go to the
// other end of a local socket pair and are dropped.
//
// Layout: records of one command byte, a u16 payload length and the payload; a command byte
// with bit 7 set sends the payload as the whole packet (a header of the fuzzer's own).
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "net/debug_server.h"
#include "net/handshake.h"
#include "net/socket.h"
#include "vm/vm_debug.h"
#include "world/main_loop.h"

namespace debug_request_fuzz {

inline void Drop(int fd)
{
    char sink[65536];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

inline void RunOne(const uint8_t* data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    qnSocket client(kSocketTcp);
    client.InitAccepted(pair[0], kSocketTcp, true);
    client.debugger = true;
    client.debuggerLoggedIn = true;
    client.replyBuffer = new IBuffer(4096, 1, 1);
    DebugServerState& s = g_DebugServer;
    s.client = &client;
    s.connected = true;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t command = data[at];
        const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        const size_t n = length < size - at ? length : size - at;
        std::vector<uint8_t> packet;
        if (command & 0x80) {
            packet.assign(data + at, data + at + n);
        } else {
            const uint32_t words[4] = {kDebugPacketMagic, kDebugPacketHeaderSize, uint32_t(16 + n), command};
            packet.resize(16 + n);
            std::memcpy(packet.data(), words, 16);
            if (n > 0)
                std::memcpy(packet.data() + 16, data + at, n);
        }
        at += n;
        ProcessDebugPacket(&client, packet.data(), int32_t(packet.size()));
        Drop(pair[1]);
    }
    // The game's state as it was: running, no step, no breakpoint.
    g_RunPaused = false;
    g_VMDebug.stepMode = -1;
    Debug_RemoveBreakpoints();
    for (Breakpoint& b : g_Breakpoints) {
        delete[] b.condition;
        b = Breakpoint{};
    }
    delete client.replyBuffer;
    client.replyBuffer = nullptr;
    s = DebugServerState{};
    close(pair[1]);
}

}  // namespace debug_request_fuzz
