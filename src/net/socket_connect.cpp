// Connecting a socket: the connect itself (blocking up to the connect time-out, or pending and
// finished by the per-frame step), the client side of the connect handshake (blocking, or one
// step per frame), and the per-frame step that posts the connect result.
#include "net/socket.h"

#include "core/system/console.h"
#include "net/handshake.h"
#include "net/net_events.h"
#include "net/socket_address.h"
#include "net/socket_table.h"
#include "core/system/clock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Brings a stream from a host text to a finished handshake, on one of two paths chosen by
// g_NetLayer.nonBlockingConnect. On the blocking path Connect waits for the descriptor, then
// ConnectBlocking reads the greeting, sends the answer and reads the acknowledgement. On the
// pending path both return at once, and later Update calls finish the connect, run HandshakeStep
// when a handshake is wanted, and post the result. Clock values are in microseconds, while poll
// and the connect time-out count milliseconds.
constexpr int64_t kHandshakeWaitMicros = 5000000;

// Waits up to ms for the descriptor -> 1 ready, 0 time-out, -1 failed.
int WaitFor(int32_t fd, short events, int ms)
{
    pollfd p = {fd, events, 0};
    // The end is fixed before the first poll, so that repeated signals cannot stretch the wait.
    const int64_t end = Timing_GetTime() + int64_t(ms) * 1000;
    for (;;) {
        const int r = poll(&p, 1, ms);
        if (r >= 0)
            return r > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
        const int64_t left = end - Timing_GetTime();
        if (left <= 0)
            return 0;
        // The rest is rounded down: with 900 microseconds left, ms becomes 0 and the last poll
        // just looks once.
        ms = int(left / 1000);
    }
}

// A pending connect makes the descriptor writable whether it succeeded or failed; SO_ERROR tells
// which, 0 meaning connected. Reading it also clears it.
int32_t PendingError(int32_t fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

void CloseDescriptor(qnSocket* s)
{
    qnSocket::CloseOther(s);
}

// Fills 16 bytes, four little-endian words, the third being the answer's own size; out must have
// room for them.
void WriteAnswer(uint8_t* out)
{
    WriteU32LE(out, kHandshakeAnswer1);
    WriteU32LE(out + 4, kHandshakeAnswer2);
    WriteU32LE(out + 8, uint32_t(kHandshakeAnswerSize));
    WriteU32LE(out + 12, 0);
}

bool IsGreeting(const uint8_t* bytes, int32_t length)
{
    // The last byte is checked for zero before strcmp runs, so the comparison cannot read past the
    // received bytes.
    return length == kHandshakeGreetingSize && bytes[length - 1] == 0 &&
           std::strcmp(reinterpret_cast<const char*>(bytes), kHandshakeGreeting) == 0;
}

bool IsAck(const uint8_t* bytes, int32_t length)
{
    // The length test comes first because the three words after it are read straight from the
    // buffer.
    return length >= kHandshakeAckSize && ReadU32LE(bytes) == kHandshakeAck1 && ReadU32LE(bytes + 4) == kHandshakeAck2 &&
           ReadU32LE(bytes + 8) == uint32_t(kHandshakeAckSize);
}

// Reads up to wanted bytes, serving the table's servers while nothing comes, for at most the
// handshake wait -> bytes read.
int32_t WaitAndRead(qnSocket* s, int32_t wanted)
{
    const int64_t start = Timing_GetTime();
    for (;;) {
        const int32_t n = s->ReceiveUpTo(wanted);
        if (n > 0 || s->descriptor < 0 || s->destroyed || Timing_GetTime() - start >= kHandshakeWaitMicros)
            return n;
        // The server being connected to may live in this same process; unless it is polled here,
        // it could not accept and greet while this loop holds the thread.
        Network_PollServers();
        // Serving the servers can close this socket or drop its table entry, so both are checked
        // again before the descriptor is used.
        if (s->descriptor < 0 || s->destroyed)
            return 0;
        // One millisecond keeps the loop from spinning, yet gives the servers frequent turns.
        WaitFor(s->descriptor, POLLIN, 1);
    }
}

}  // namespace

// Returns 0 when connected, and also when the connect is merely pending; the caller tells the two
// apart by g_NetLayer.nonBlockingConnect.
int32_t qnSocket::Connect(const char* host, int32_t toPort)
{
    port = toPort;
    sockaddr_storage to = {};
    socklen_t toLength = 0;
    if (!SocketAddress_Resolve(host, ipv6, &to, &toLength))
        return g_NetLayer.lastError;
    SocketAddress_SetPort(&to, toPort);
    SocketAddress_Text(&to, address, sizeof address);
    if (descriptor < 0) {
        // CreateDescriptor chooses stream or datagram by type, so the type is switched to TCP for
        // the call: even a kSocketUdp object gets a stream here, and keeps its own type
        // afterwards.
        const int32_t keep = type;
        type = kSocketTcp;
        CreateDescriptor();
        type = keep;
        if (descriptor < 0)
            return -1;
    }
    if (ipv6)
        DebugConsole->Output("Client address is %s\n", address);
    // Connected streams stay non-blocking: a peer that stops reading must not freeze the game,
    // and sends that cannot go at once wait in the socket's queue.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL, 0) | O_NONBLOCK);
    int r;
    do
        r = connect(descriptor, reinterpret_cast<sockaddr*>(&to), toLength);
    while (r != 0 && errno == EINTR);
    // EINPROGRESS is the normal answer of a non-blocking connect and means that the outcome comes
    // later.
    if (r != 0 && errno != EINPROGRESS) {
        DebugConsole->Output("socket error connecting %d\n", errno);
        CloseDescriptor(this);
        return -1;
    }
    g_NetLayer.lastError = 0;
    if (g_NetLayer.nonBlockingConnect) {
        connectPending = true;
        connectStart = Timing_GetTime();
        return 0;
    }
    // A negative time-out would make poll wait without end, so it is raised to 0, a single look.
    const int ready = WaitFor(descriptor, POLLOUT, g_NetLayer.connectTimeoutMs > 0 ? g_NetLayer.connectTimeoutMs : 0);
    int32_t result;
    if (ready > 0) {
        if (PendingError(descriptor) == 0)
            return 0;
        result = -1;
    } else if (ready < 0) {
        DebugConsole->Output("Socket error selecting %d\n", errno);
        result = -6;
    } else {
        DebugConsole->Output("Socket timeout connecting\n");
        result = -5;
    }
    CloseDescriptor(this);
    g_NetLayer.lastError = result;
    return result;
}

// On the pending path this just marks the handshake as wanted; Update starts it once the stream is
// connected. Otherwise a return of 0 means that the acknowledgement has been checked.
int32_t qnSocket::ConnectBlocking(const char* host, int32_t toPort)
{
    NetworkBusy busy;
    if (const int32_t r = Connect(host, toPort); r != 0)
        return r;
    if (g_NetLayer.nonBlockingConnect) {
        handshakeWanted = true;
        return 0;
    }
    int32_t n = WaitAndRead(this, kHandshakeGreetingSize);
    if (n == kHandshakeGreetingSize && IsGreeting(receive, n)) {
        uint8_t answer[kHandshakeAnswerSize];
        WriteAnswer(answer);
        if (Send(answer, kHandshakeAnswerSize) == kHandshakeAnswerSize) {
            n = WaitAndRead(this, kHandshakeAckSize);
            if (n >= kHandshakeAckSize && IsAck(receive, n)) {
                DebugConsole->Output("Socket Connected.\n");
                return 0;
            }
        }
    }
    // A missing, wrong or unsent handshake message ends here, so a half-greeted connection is not
    // kept.
    CloseDescriptor(this);
    return -1;
}

// One step without waiting: 1 means call again, 2 connected, 0 failed with the descriptor closed.
// The states run 0, 1, 3: start the clock, wait for the greeting and answer it, wait for the
// acknowledgement.
int32_t qnSocket::HandshakeStep()
{
    const int64_t now = Timing_GetTime();
    // The product is taken in 64 bits, since a time-out above 2,147,483 ms would overflow 32 bits.
    // In state 0 the start is not set yet, and the result is not used there.
    const bool expired = now - handshakeStart > int64_t(g_NetLayer.connectTimeoutMs) * 1000;
    switch (handshakeState) {
    case 0:
        handshakeStart = now;
        DebugConsole->Output("handshake start %lld\n", static_cast<long long>(now));
        handshakeState = 1;
        return 1;
    case 1: {
        const int32_t n = BytesPending();
        DebugConsole->Output("handshake wait1 peek %d\n", n);
        // The bytes are counted but not read, so a greeting that arrives in pieces stays with the
        // system until it is whole.
        if (!expired && n <= kHandshakeGreetingSize - 1) {
            DebugConsole->Output("handshake wait1 %d < %d\n", n, kHandshakeGreetingSize);
            return 1;
        }
        if (n == kHandshakeGreetingSize) {
            const int32_t got = ReceiveUpTo(kHandshakeGreetingSize);
            DebugConsole->Output("handshake wait1 read %d\n", got);
            if (got == kHandshakeGreetingSize && IsGreeting(receive, got)) {
                uint8_t answer[kHandshakeAnswerSize];
                WriteAnswer(answer);
                if (Send(answer, kHandshakeAnswerSize) == kHandshakeAnswerSize) {
                    // The clock starts anew, so the acknowledgement gets a full time-out of its
                    // own.
                    handshakeStart = Timing_GetTime();
                    handshakeState = 3;
                    return 1;
                }
            }
        } else if (expired && n == 0) {
            DebugConsole->Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(handshakeStart),
                                 static_cast<long long>(now));
        }
        break;
    }
    case 3: {
        const int32_t n = BytesPending();
        DebugConsole->Output("handshake wait2 peek %d\n", n);
        if (n != kHandshakeAckSize) {
            if (expired && n == 0)
                break;
            return 1;
        }
        const int32_t got = ReceiveUpTo(kHandshakeAckSize);
        if (got == kHandshakeAckSize && IsAck(receive, got)) {
            DebugConsole->Output("Socket Connected.\n");
            return 2;
        }
        break;
    }
    default: break;
    }
    // Each break out of the switch is a failure and lands here; successful and waiting steps have
    // returned already.
    CloseDescriptor(this);
    return 0;
}

void qnSocket::Update()
{
    if (connectPending && descriptor >= 0) {
        // A wait of 0 only asks for the state, so a frame is not held up by a slow connect.
        if (WaitFor(descriptor, POLLOUT, 0) > 0) {
            connectPending = false;
            connectStart = 0;
            if (PendingError(descriptor) != 0) {
                CloseDescriptor(this);
                Network_PostConnectResult(socketId, false);
                return;
            }
            if (handshakeWanted) {
                // There is no return on this branch: the first handshake step runs in this same
                // call.
                handshakeState = 0;
                handshakeInProgress = true;
            } else {
                Network_PostConnectResult(socketId, true);
                return;
            }
        } else if (Timing_GetTime() - connectStart > int64_t(g_NetLayer.connectTimeoutMs) * 1000) {
            connectStart = 0;
            // Closing also clears connectPending, so the next call does not report the same
            // failure again.
            CloseDescriptor(this);
            Network_PostConnectResult(socketId, false);
            return;
        } else {
            return;
        }
    }
    if (handshakeInProgress && !destroyed) {
        const int32_t step = HandshakeStep();
        if (step == 1)
            return;
        // Both flags go down before the result is posted, so a finished handshake, good or bad, is
        // reported once.
        handshakeInProgress = false;
        handshakeWanted = false;
        Network_PostConnectResult(socketId, step == 2);
    }
}
