// The operating-system half of the socket object: descriptors and their options, bind,
// listen, accept, receive, the queued send, name resolution, datagrams to a named host and to
// the local network, and closing.
#include "net/socket.h"

#include "core/system/console.h"
#include "net/server.h"
#include "net/socket_address.h"
#include "core/memory/memory.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Carries the socket object's requests to the system without waiting for the peer. Create makes
// the descriptor and sets its options, after which a server's socket goes through Bind, Listen and
// Accept. Stream bytes go through Send, which offers them to the system and queues the rest for
// FlushSendQueue; datagrams bypass the queue and end in a small result code. Closing sets the
// descriptor field to -1, the mark that many methods test before they call the system.
NetLayerState g_NetLayer;
// Static storage starts zeroed, so send is null and datagrams go to sendto until a hook is set.
NetDatagramHook g_NetDatagramHook;

int32_t qnSocket::Startup() { return 0; }

bool qnSocket::UseIPv6() { return false; }

void Network_StartLayer()
{
    // The flag is set just on success, so a failed start is tried again by the next call.
    if (!g_NetLayer.started && qnSocket::Startup() == 0)
        g_NetLayer.started = true;
}

int32_t qnSocket::CreateDescriptor()
{
    const int family = ipv6 ? AF_INET6 : AF_INET;
    // Only kSocketUdp makes a datagram descriptor; the other types, kSocketTcpDatagrams among
    // them, get a stream. SOCK_CLOEXEC keeps it from programs this process starts.
    descriptor = socket(family, (type == kSocketUdp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    return descriptor;
}

int32_t qnSocket::Create()
{
    if (descriptor < 0) {
        // Other types pass only when they bring a descriptor along.
        if (type != kSocketTcp && type != kSocketUdp)
            return -1;
        if (CreateDescriptor() < 0) {
            DebugConsole->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    int one = 1;
    if (type == kSocketTcp) {
        // A server started again on its port must not wait for the old connections' time-out.
        setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Turns off the gathering of small writes, so short packets leave at once instead of
        // waiting for earlier ones to be acknowledged.
        if (int r = setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); r != 0)
            return r;
        // On a debugger socket linger is on with 0 seconds, so close drops unsent data and resets
        // the connection. Elsewhere it is off, and the system still delivers what it holds after
        // close.
        linger l = {debugger ? 1 : 0, 0};
        if (int r = setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &l, sizeof l); r != 0)
            return r;
    }
    if (ipv6) {
        int zero = 0;
        // With this off, an IPv6 socket also talks to IPv4 peers through their mapped addresses,
        // the form the resolver builds for them.
        setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        if (type == kSocketUdp) {
            // ff02::1 is the group of all nodes on the local link, where Broadcast sends in IPv6
            // mode; joining it lets this socket receive those datagrams.
            ipv6_mreq group = {};
            inet_pton(AF_INET6, "ff02::1", &group.ipv6mr_multiaddr);
            if (int r = setsockopt(descriptor, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group); r != 0) {
                DebugConsole->Output("Error: Could not set socket option f\n");
                return r;
            }
        }
    }
    int on = 1;
    // A failure is just logged: the reads and sends here ask for no waiting on each call as well.
    if (ioctl(descriptor, FIONBIO, &on) != 0)
        DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(receiveTimeout, sendTimeout);
}

int32_t qnSocket::Bind(const sockaddr* address, socklen_t length)
{
    const int r = bind(descriptor, address, length);
    if (r != 0)
        DebugConsole->Output("Error: Socket %d Can't bind port %d -- %d\n", descriptor, r, errno);
    return r;
}

int32_t qnSocket::BindAny(int32_t bindPort)
{
    sockaddr_storage any = {};
    const socklen_t length = SocketAddress_Any(ipv6, bindPort, &any);
    return Bind(reinterpret_cast<const sockaddr*>(&any), length);
}

int32_t qnSocket::Listen(int32_t backlog)
{
    const int r = listen(descriptor, backlog);
    if (r != 0)
        DebugConsole->Output("Error: Can't listen to socket\n");
    return r;
}

int32_t qnSocket::Accept()
{
    // accept4 overwrites the length with the size it used, so the full size is set again before
    // each call.
    peerAddressLength = sizeof peerAddress;
    return accept4(descriptor, reinterpret_cast<sockaddr*>(&peerAddress), &peerAddressLength,
                   SOCK_NONBLOCK | SOCK_CLOEXEC);
}

// Gives 0 when a stream's peer has closed, and -1 both for a failure and for no data yet; errno
// tells those two apart.
int32_t qnSocket::Recv(void* buffer, int32_t size, int32_t flags)
{
    if (descriptor < 0)
        return -1;
    ssize_t n;
    do
        n = recv(descriptor, buffer, size_t(size), flags | extraFlags | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return int32_t(n);
}

namespace {

// Appends bytes to the socket's queue -> false when the queue would pass its cap.
bool Enqueue(qnSocket* s, const uint8_t* bytes, int32_t length)
{
    // A queue that is fully sent starts again at the front, with nothing to move.
    if (s->sendHead > 0 && s->sendHead == s->sendLength)
        s->sendHead = s->sendLength = 0;
    const int64_t waiting = int64_t(s->sendLength) - s->sendHead;
    // The cap of 83,886,080 bytes counts only unsent bytes, not the space already sent bytes still
    // take.
    if (waiting + length > kSendQueueCap)
        return false;
    // Space before the head is reclaimed before the buffer grows. With capacity 4096, head 3000
    // and length 4000, adding 500 moves the 1000 waiting bytes to the front, and the new length of
    // 1500 fits.
    if (s->sendHead > 0 && int64_t(s->sendLength) + length > s->sendCapacity) {
        std::memmove(s->sendQueue, s->sendQueue + s->sendHead, size_t(waiting));
        s->sendLength = int32_t(waiting);
        s->sendHead = 0;
    }
    if (int64_t(s->sendLength) + length > s->sendCapacity) {
        int64_t capacity = s->sendCapacity > 0 ? s->sendCapacity : 4096;
        // Doubles from 4096, so a need of 10000 gives 16384. The cap keeps the need below 128 MiB,
        // so the capacity fits 32 bits.
        while (capacity < int64_t(s->sendLength) + length)
            capacity *= 2;
        auto* grown = static_cast<uint8_t*>(MemoryManager::Realloc(s->sendQueue, size_t(capacity), __FILE__, __LINE__, false));
        if (grown == nullptr)
            return false;
        s->sendQueue = grown;
        s->sendCapacity = int32_t(capacity);
    }
    std::memcpy(s->sendQueue + s->sendLength, bytes, size_t(length));
    s->sendLength += length;
    return true;
}

// One send of the system without blocking -> bytes taken, 0 when it would block, -1 failed.
int32_t SendSome(qnSocket* s, const uint8_t* bytes, int32_t length)
{
    ssize_t n;
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by default
    // ends the process.
    do
        n = send(s->descriptor, bytes, size_t(length), s->extraFlags | MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n >= 0)
        return int32_t(n);
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

}  // namespace

int32_t qnSocket::Send(const void* bytes, int32_t length)
{
    if (descriptor < 0 || length < 0)
        return -1;
    const auto* p = static_cast<const uint8_t*>(bytes);
    int32_t done = 0;
    // While older bytes wait, new ones must line up behind them; sending directly would put them
    // ahead in the stream.
    if (!HasQueuedBytes()) {
        while (done < length) {
            const int32_t n = SendSome(this, p + done, length - done);
            if (n < 0)
                return done > 0 ? done : -1;
            if (n == 0)
                break;
            done += n;
        }
        if (done == length)
            return length;
    }
    // The rest is copied, so the caller may reuse its buffer at once. When it cannot be queued the
    // connection is dropped, since a cut packet would leave the peer reading the following bytes
    // at the wrong place.
    if (!Enqueue(this, p + done, length - done)) {
        DebugConsole->Output("Socket %d: send queue full, connection dropped\n", socketId);
        CloseOther(this);
        return -1;
    }
    return length;
}

bool qnSocket::FlushSendQueue()
{
    while (descriptor >= 0 && HasQueuedBytes()) {
        const int32_t n = SendSome(this, sendQueue + sendHead, sendLength - sendHead);
        if (n < 0) {
            sendHead = sendLength = 0;
            return false;
        }
        // The system's buffer is full; the remainder stays queued for a later call, and the
        // connection still counts as good.
        if (n == 0)
            return true;
        sendHead += n;
    }
    if (sendHead == sendLength)
        sendHead = sendLength = 0;
    return descriptor >= 0;
}

// addressText must hold 64 bytes. An empty datagram returns 0 and still sets the sender; on -1
// both outputs keep their old values.
int32_t qnSocket::RecvFrom(void* buffer, int32_t size, int32_t flags, char* addressText, int32_t* fromPort)
{
    sockaddr_storage from = {};
    socklen_t length = sizeof from;
    ssize_t n;
    do
        n = recvfrom(descriptor, buffer, size_t(size), flags | extraFlags | MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&from), &length);
    while (n < 0 && errno == EINTR);
    if (n >= 0) {
        SocketAddress_Text(&from, addressText, 64);
        *fromPort = SocketAddress_Port(&from);
    }
    return int32_t(n);
}

int32_t qnSocket::BytesPending()
{
    int pending = 0;
    // On a stream this counts the unread bytes; on a Linux datagram socket it is the size of the
    // next datagram, which is what GrowForDatagram needs. 0 stands for nothing pending as well as
    // for a failed query.
    if (descriptor < 0 || ioctl(descriptor, FIONREAD, &pending) != 0)
        return 0;
    return pending;
}

namespace {

int32_t SendDatagram(int32_t fd, const uint8_t* bytes, int32_t length, const sockaddr* to, socklen_t toLength)
{
    if (g_NetDatagramHook.send != nullptr)
        return g_NetDatagramHook.send(fd, bytes, length, to, toLength);
    ssize_t n;
    do
        n = sendto(fd, bytes, size_t(length), MSG_DONTWAIT | MSG_NOSIGNAL, to, toLength);
    while (n < 0 && errno == EINTR);
    return int32_t(n);
}

// Maps a byte count to a code: -2 not sent, -3 sent short, 0 complete. For a length of 120, a
// count of 100 gives -3.
int32_t DatagramResult(int32_t sent, int32_t length)
{
    if (sent < 0)
        return -2;
    return sent < length ? -3 : 0;
}

}  // namespace

int32_t qnSocket::SendToAddress(const char* host, int32_t toPort, const uint8_t* bytes, int32_t length)
{
    sockaddr_storage to = {};
    socklen_t toLength = 0;
    // When no code was recorded, -1 is returned, so a failed lookup cannot pass for the 0 of
    // success.
    if (!SocketAddress_Resolve(host, ipv6, &to, &toLength))
        return g_NetLayer.lastError != 0 ? g_NetLayer.lastError : -1;
    SocketAddress_SetPort(&to, toPort);
    if (descriptor < 0)
        return -2;
    return DatagramResult(SendDatagram(descriptor, bytes, length, reinterpret_cast<sockaddr*>(&to), toLength),
                          length);
}

int32_t qnSocket::Broadcast(int32_t toPort, const uint8_t* bytes, int32_t length)
{
    // A socket without a descriptor becomes a datagram socket here, and its type stays changed
    // afterwards.
    if (descriptor < 0) {
        type = kSocketUdp;
        if (CreateDescriptor() < 0)
            return -1;
    }
    int one = 1;
    sockaddr_storage to = {};
    socklen_t toLength;
    if (ipv6) {
        int zero = 0;
        // The options are set on each call; a failure is logged and the send is still tried.
        if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) != 0)
            DebugConsole->Output("Error setting IPV6_V6ONLY - %d\n", errno);
        ipv6_mreq group = {};
        inet_pton(AF_INET6, "ff02::1", &group.ipv6mr_multiaddr);
        if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group) != 0)
            DebugConsole->Output("Error setting IPV6_JOIN_GROUP - %d\n", errno);
        // Index 0 leaves the choice of the outgoing interface to the system.
        unsigned interfaceIndex = 0;
        if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_MULTICAST_IF, &interfaceIndex, sizeof interfaceIndex) != 0)
            DebugConsole->Output("Error setting IPV6_MULTICAST_IF - %d\n", errno);
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&to);
        a6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, "ff02::1", &a6->sin6_addr);
        a6->sin6_port = htons(uint16_t(toPort));
        toLength = sizeof(sockaddr_in6);
    } else {
        // The system refuses to send to the broadcast address unless this option is on.
        if (setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
            DebugConsole->Output("Error setting SO_BROADCAST\n");
        auto* a4 = reinterpret_cast<sockaddr_in*>(&to);
        a4->sin_family = AF_INET;
        a4->sin_addr.s_addr = htonl(INADDR_BROADCAST);
        a4->sin_port = htons(uint16_t(toPort));
        toLength = sizeof(sockaddr_in);
    }
    return DatagramResult(SendDatagram(descriptor, bytes, length, reinterpret_cast<sockaddr*>(&to), toLength),
                          length);
}

// Needs an open descriptor. Both values are stored first, so they hold the request even when the
// system rejects it.
int32_t qnSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs)
{
    receiveTimeout = receiveMs;
    sendTimeout = sendMs;
    auto asTime = [](int32_t ms) {
        timeval t = {};
        // 1500 ms becomes 1 second and 500000 microseconds; 0 or less stays a zero time, which
        // means no time-out.
        if (ms > 0) {
            t.tv_sec = ms / 1000;
            t.tv_usec = (ms % 1000) * 1000;
        }
        return t;
    };
    const timeval r = asTime(receiveMs), s = asTime(sendMs);
    if (int e = setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r); e != 0)
        return e;
    return setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s);
}

int32_t qnSocket::DisableLinger()
{
    linger l = {0, 0};
    return setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

void qnSocket::GetPeerAddress()
{
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    // Fails when the socket is not connected; address and peerPort then keep what they held.
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return;
    SocketAddress_Text(&peer, address, sizeof address);
    peerPort = SocketAddress_Port(&peer);
}

namespace {

// Takes the field by reference and sets it to -1, so a second call does nothing and cannot close a
// descriptor that has since been given the same number.
void CloseDescriptor(int32_t& fd)
{
    if (fd < 0)
        return;
    shutdown(fd, SHUT_RDWR);
    close(fd);
    fd = -1;
}

}  // namespace

void qnSocket::Close()
{
    FreeBuffers();
    CloseDescriptor(descriptor);
    CloseDescriptor(otherDescriptor);
}

void Network_ShutDownConnection(qnSocket* client)
{
    // The descriptor is not closed, so its number cannot be given to another socket while the read
    // pass still uses it.
    if (client->descriptor >= 0)
        shutdown(client->descriptor, SHUT_RDWR);
}

// Closes the main descriptor, while otherDescriptor and the buffers stay for Close.
void qnSocket::CloseOther(qnSocket* socket)
{
    CloseDescriptor(socket->descriptor);
    // Emptying the queue keeps old bytes from reaching a later connection of the same object;
    // clearing the two flags stops Update from working on the closed one.
    socket->sendHead = socket->sendLength = 0;
    socket->connectPending = false;
    socket->handshakeInProgress = false;
}
