// Servers: start, the per-pass service of a stream server's listening socket and clients, the
// datagram server's read, and the login check of each client's first packet.
#include "net/server.h"

#include "core/system/console.h"
#include "net/handshake.h"
#include "net/net_events.h"
#include "net/socket.h"
#include "net/socket_address.h"
#include "net/socket_table.h"
#include "core/memory/memory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

// Runs a listening socket and what comes in on it, one non-blocking pass per Poll. Start builds
// the listener and puts it in the client table, so a stream pass polls it alongside its clients.
// Accepted clients are greeted, and ProcessPacket holds each at the login check until it answers;
// a raw server skips that step. A datagram server has no clients: its listener stands in for the
// sender of each packet. Handlers may close clients or the server during a pass, so the loops test
// the destroyed flags and descriptors again after each call out.
NetDebuggerLink g_NetDebuggerLink;

// The address family is fixed here; Start and each accepted client take it from the server.
qnServer::qnServer(bool rawServer) : raw(rawServer), ipv6(qnSocket::UseIPv6()) { Network_StartLayer(); }

qnServer::~qnServer() { Close(); }

// Returns 0 once the socket is ready, -1 for a type it does not serve or a socket or address
// failure, or else the nonzero result of the bind or listen. Each failure deletes the socket
// before the listener field is set, so a failed start leaves nothing for Poll to service.
int32_t qnServer::Start(int32_t serverType, int32_t port, int32_t maximum, bool debuggerServer)
{
    maxClients = maximum;
    type = serverType;
    if (serverType > kSocketTcpDatagrams || serverType < 0 || serverType == kSocketBluetooth)
        return -1;
    auto* socket = new qnSocket(serverType);
    socket->debugger = debuggerServer;
    socket->ipv6 = ipv6;
    socket->Create();
    if (socket->descriptor < 0) {
        DebugConsole->Output("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    int32_t bound = 0;
    if (bindAddress[0] != '\0') {
        sockaddr_storage address = {};
        socklen_t length = 0;
        if (!SocketAddress_Resolve(bindAddress, socket->ipv6, &address, &length)) {
            DebugConsole->Output("cannot resolve %s\n", bindAddress);
            delete socket;
            return -1;
        }
        // The resolved address carries no port of ours, so it is set before the bind.
        SocketAddress_SetPort(&address, port);
        bound = socket->Bind(reinterpret_cast<const sockaddr*>(&address), length);
    } else {
        bound = socket->BindAny(port);
    }
    if (const int32_t r = bound; r != 0) {
        DebugConsole->Output("cannot bind port ");
        delete socket;
        return r;
    }
    // Datagram types have no connections to queue, so they are ready once bound.
    if (serverType != kSocketUdp && serverType != kSocketTcpDatagrams) {
        if (const int32_t r = socket->Listen(kServerBacklog); r != 0) {
            DebugConsole->Output("cannot listen on selected port");
            delete socket;
            return r;
        }
    }
    listener = socket;
    listener->port = port;
    listener->socketId = socketId;
    std::memset(clients, 0, sizeof clients);
    // The listener takes slot 0 and counts as a member but not as a client: with two clients,
    // members is 3 and clientCount is 2.
    clients[0] = listener;
    members = 1;
    // A buffer refused for want of memory is taken again, at the size a datagram needs, when one
    // arrives (GrowForDatagram): the server never reads into a block it does not have.
    datagramBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(65536, __FILE__, __LINE__, true));
    datagramBufferSize = datagramBuffer != nullptr ? 65536 : 0;
    return 0;
}

void qnServer::Poll()
{
    if (listener == nullptr || destroyed)
        return;
    NetworkBusy busy;
    if (type == kSocketTcp || type == kSocketTcpConnectOnly)
        ProcessStreamClients();
    else
        ProcessDatagrams();
}

namespace {

// Turns away a connection that has no place. The caller must have given up the descriptor, because
// the probe made here owns it from now on.
void Refuse(qnSocket* listener, int32_t fd)
{
    char text[64] = "";
    qnSocket probe(listener->type);
    probe.peerAddress = listener->peerAddress;
    probe.descriptor = fd;
    probe.GetPeerAddress();
    std::memcpy(text, probe.address, sizeof text);
    DebugConsole->Output("Client Refused: %s\n", text);
    static const char kBye[] = "BW:BYE";
    // Without these flags a full send buffer could block the pass, and a peer already gone could
    // raise SIGPIPE.
    if (send(fd, kBye, 6, MSG_DONTWAIT | MSG_NOSIGNAL) != 6)
        DebugConsole->Output("send error");
    // The probe closes the descriptor as it goes.
}

// The lowest free slot, or -1 when the table is full.
int32_t FirstEmptySlot(qnSocket* const* clients)
{
    for (int32_t i = 0; i < kServerSlots; ++i)
        if (clients[i] == nullptr)
            return i;
    return -1;
}

}  // namespace

// Works in two steps: it gathers the sockets and polls them with no wait, then services the ready
// ones from that snapshot. Sockets are still read after their handlers have run, so their objects
// must outlive the pass even when a handler destroys them.
void qnServer::ProcessStreamClients()
{
    // The members and their descriptors as the pass found them; a handler may change the set.
    std::vector<pollfd> waits;
    std::vector<qnSocket*> sockets;
    waits.reserve(size_t(members));
    sockets.reserve(size_t(members));
    for (int32_t i = 0, seen = 0; i < kServerSlots && seen < members; ++i) {
        if (clients[i] == nullptr)
            continue;
        ++seen;
        // A client whose descriptor went (its send queue overflowed) is gone.
        if (clients[i]->descriptor < 0 && clients[i] != listener) {
            Disconnect(clients[i]);
            if (destroyed)
                return;
            continue;
        }
        // The poll below asks only for input, so unsent bytes get their next try here, once a
        // pass.
        if (clients[i]->HasQueuedBytes())
            clients[i]->FlushSendQueue();
        // If the flush has just lost the descriptor, poll ignores the negative value and reports
        // no events for it.
        waits.push_back({clients[i]->descriptor, POLLIN, 0});
        sockets.push_back(clients[i]);
    }
    int ready;
    do
        ready = poll(waits.data(), nfds_t(waits.size()), 0);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return;   // a failed wait is a pass with nothing ready
    for (size_t k = 0; k < waits.size() && !destroyed; ++k) {
        // Hang-ups and errors are reported without being asked for, so any bit counts and the read
        // below finds out what happened.
        if (waits[k].revents == 0)
            continue;
        qnSocket* socket = sockets[k];
        // An earlier handler in this pass may have destroyed or closed this socket, which makes
        // its polled result stale.
        if (socket->destroyed || socket->descriptor != waits[k].fd)
            continue;
        if (socket == listener) {
            // One connection is accepted a pass; others wait in the backlog.
            const int32_t fd = listener->Accept();
            if (fd < 0)
                continue;   // no descriptor: nothing is counted
            auto* client = new qnSocket(type);
            client->InitAccepted(fd, type, true);
            client->ipv6 = ipv6;
            client->peerAddress = listener->peerAddress;
            client->peerAddressLength = listener->peerAddressLength;
            int32_t index = -1;
            // A client whose receive buffer was refused for want of memory is turned away as
            // one past the limit is: it could never be read.
            const bool full =
                clientCount >= maxClients || FirstEmptySlot(clients) < 0 || client->receive == nullptr;
            // A table slot is taken only once the client is known to fit, so a refused one uses
            // none. A debugger's client gets no slot and keeps index -1.
            if (!full && !listener->debugger)
                index = Network_AllocSocketSlot();
            if (full || (!listener->debugger && index < 0)) {
                // Detached first, so that deleting the client leaves the descriptor open for the
                // goodbye in Refuse.
                client->descriptor = -1;
                delete client;
                Refuse(listener, fd);
                continue;
            }
            if (listener->debugger) {
                client->debugger = true;
            } else {
                g_SocketTable[index].clientOfServer = true;
                g_SocketTable[index].socket = client;
            }
            ++clientCount;
            const int32_t slot = FirstEmptySlot(clients);
            clients[slot] = client;
            ++members;
            client->GetPeerAddress();
            DebugConsole->Output("Client(%d) Connected: %s\n", index, client->address);
            client->port = listener->port;
            client->socketId = index;
            // The connect event of a greeted client waits until ProcessPacket has its answer; a
            // raw client is announced at once.
            if (!raw) {
                client->loginState = kLoginGreeted;
                if (client->Send(kHandshakeGreeting, kHandshakeGreetingSize) != kHandshakeGreetingSize) {
                    RemoveClient(client);
                    DebugConsole->Output("send error");
                }
            } else {
                client->loginState = kLoginConnected;
                Network_PostConnectEvent(socketId, index, client->port, client->peerPort, client->address, true);
            }
            continue;
        }
        const StreamRead read = socket->ReceiveStream(this);
        if (socket->destroyed || destroyed)
            continue;
        // If ProcessPacket has already removed the client, Disconnect finds it gone from the table
        // and does nothing.
        if (read == StreamRead::Closed || read == StreamRead::Dropped || socket->descriptor < 0)
            Disconnect(socket);
    }
}

// Removal from the table comes first and acts as the guard: a second call for the same client
// returns before closing or announcing anything.
void qnServer::Disconnect(qnSocket* client)
{
    if (!RemoveClient(client))
        return;
    DebugConsole->Output("Client(%d) Disconnected: %s\n", client->socketId, client->address);
    // Copied now, because the event is posted after the client has been closed and dropped.
    const int32_t login = client->loginState;
    const int32_t clientPort = client->port, otherPort = client->peerPort;
    char text[64];
    std::memcpy(text, client->address, sizeof text);
    qnSocket::CloseOther(client);
    client->loginState = kLoginClosed;
    // Debugger clients have no table slot to drop, so they are reported through the link and
    // retired.
    if (client->debugger) {
        if (g_NetDebuggerLink.clientGone != nullptr)
            g_NetDebuggerLink.clientGone(client);
        Network_Retire(client);
        return;
    }
    const int32_t index = Network_DropClient(client);
    // A client that never finished its login had no connect event, so it gets no disconnect event
    // either.
    if (login > kLoginGreeted)
        Network_PostConnectEvent(socketId, index, clientPort, otherPort, text, false);
}

// Reads at most kDatagramsPerPass datagrams, so a flood cannot hold the pass; the rest stay queued
// for the next one.
void qnServer::ProcessDatagrams()
{
    qnSocket* socket = listener;
    for (int32_t count = 0; count < kDatagramsPerPass && !destroyed && socket->descriptor >= 0; ++count) {
        // Room is made before the read, since a datagram larger than the buffer would lose its
        // tail.
        if (!GrowForDatagram(&datagramBuffer, &datagramBufferSize, socket->BytesPending()))
            return;
        char from[64];
        int32_t fromPort = 0;
        const int32_t n = socket->RecvFrom(datagramBuffer, datagramBufferSize, 0, from, &fromPort);
        if (n < 1)
            return;
        // The listener carries the sender's address and port for whoever handles the packet. Each
        // datagram overwrites them, so after a read its port is no longer the bound one.
        std::memcpy(socket->address, from, sizeof from);
        socket->port = fromPort;
        socket->peerPort = fromPort;
        ProcessPacket(socket, datagramBuffer, n);
    }
}

// Returns false when the connection is being ended, and true otherwise, even for a packet that was
// ignored.
bool qnServer::ProcessPacket(qnSocket* client, const uint8_t* bytes, int32_t length)
{
    if (client->loginState == kLoginGreeted) {
        // The length is tested first, so the words are read only from bytes that arrived. The
        // answer must come whole in this packet; anything else fails the login.
        if (length >= kHandshakeAnswerSize - 4 && ReadU32LE(bytes) == kHandshakeAnswer1 &&
            ReadU32LE(bytes + 4) == kHandshakeAnswer2 && ReadU32LE(bytes + 8) == uint32_t(kHandshakeAnswerSize)) {
            uint8_t ack[kHandshakeAckSize];
            WriteU32LE(ack, kHandshakeAck1);
            WriteU32LE(ack + 4, kHandshakeAck2);
            WriteU32LE(ack + 8, uint32_t(kHandshakeAckSize));
            client->Send(ack, kHandshakeAckSize);
            client->loginState = kLoginConnected;
            if (client->debugger) {
                client->debuggerLoggedIn = true;
                if (g_NetDebuggerLink.loggedIn != nullptr)
                    g_NetDebuggerLink.loggedIn(client);
            } else {
                Network_PostConnectEvent(socketId, client->socketId, client->port, client->peerPort, client->address,
                                         true);
            }
            return true;
        }
        DebugConsole->Output("ERROR: login failed\n");
        // The same teardown as Disconnect but with no disconnect event, as this client was never
        // announced.
        if (RemoveClient(client)) {
            qnSocket::CloseOther(client);
            client->loginState = kLoginClosed;
            if (client->debugger) {
                if (g_NetDebuggerLink.clientGone != nullptr)
                    g_NetDebuggerLink.clientGone(client);
                Network_Retire(client);
            } else {
                Network_DropClient(client);
            }
        }
        return false;
    }
    // Datagram senders never log in, so the login state holds back only stream clients.
    const bool datagramServer = type == kSocketUdp || type == kSocketTcpDatagrams;
    if ((client->loginState == kLoginNone || client->loginState == kLoginClosed) && !datagramServer)
        return true;
    if (client->debugger) {
        if (length >= int32_t(kDebugPacketMinTotal) && ReadU32LE(bytes) == kDebugPacketMagic &&
            ReadU32LE(bytes + 4) == kDebugPacketHeaderSize) {
            if (g_NetDebuggerLink.packet != nullptr)
                g_NetDebuggerLink.packet(client, bytes, length);
            return true;
        }
        // Only debugger requests come this way: anything else ends the connection (the
        // server's read pass then finds it closed and reports the client gone).
        DebugConsole->Output("Debugger: request without the debugger header, connection closed\n");
        Network_ShutDownConnection(client);
        return false;
    }
    client->DeliverPacket(length, bytes);
    return true;
}

// Only unhooks the client and keeps both counts in step; closing and freeing are left to the
// caller. The result tells whether this call was the one that removed it.
bool qnServer::RemoveClient(qnSocket* client)
{
    for (int32_t i = 0; i < kServerSlots; ++i) {
        if (clients[i] == client) {
            clients[i] = nullptr;
            --members;
            --clientCount;
            return true;
        }
    }
    return false;
}

// Start copies the id to the listener too, so the id may be set before or after it.
void qnServer::SetSocketId(int32_t id)
{
    socketId = id;
    if (listener != nullptr)
        listener->socketId = id;
}

// Deletes the listener and only clears the pointers to client sockets. With the listener null, a
// later Poll returns at once.
void qnServer::Close()
{
    delete listener;
    listener = nullptr;
    std::memset(clients, 0, sizeof clients);
    members = 0;
    MemoryManager::Free(datagramBuffer);
    datagramBuffer = nullptr;
    datagramBufferSize = 0;
}
