// The socket table, its entries' destruction (deferred while network code runs), the
// per-frame network step and the shutdown.
#include "net/socket_table.h"

#include "net/reliable_udp.h"
#include "net/server.h"
#include "net/socket.h"

#include <vector>

// Holds the entries through which sockets and servers are reached, and delays deletion while
// network code is on the stack. The walks in Network_Tick and Network_PollServers hold a
// NetworkBusy; a handler that destroys an entry meanwhile empties it at once, but the object goes
// through Network_Retire into a list that is freed when the last hold ends. s_busy counts the
// nested holds.
SocketTableEntry g_SocketTable[kSocketTableSize];

namespace {

int32_t s_busy = 0;
std::vector<qnSocket*> s_retiredSockets;
std::vector<qnServer*> s_retiredServers;

void FreeRetired()
{
    // Freeing runs no script code, so nothing is added meanwhile.
    for (qnSocket* s : s_retiredSockets)
        delete s;
    for (qnServer* s : s_retiredServers)
        delete s;
    s_retiredSockets.clear();
    s_retiredServers.clear();
}

bool Valid(int32_t index) { return index >= 0 && index < kSocketTableSize; }

}  // namespace

NetworkBusy::NetworkBusy() { ++s_busy; }

NetworkBusy::~NetworkBusy()
{
    // Only the outermost hold frees, since callers further up may still use the retired objects.
    if (--s_busy == 0)
        FreeRetired();
}

void Network_Retire(qnSocket* socket)
{
    if (socket == nullptr)
        return;
    // The mark tells code that still holds the pointer, such as the loop in ReceiveStream, to
    // stop. Retire an object only once: a second call while busy would queue it for a second
    // delete.
    socket->destroyed = true;
    if (s_busy > 0)
        s_retiredSockets.push_back(socket);
    else
        delete socket;
}

void Network_Retire(qnServer* server)
{
    if (server == nullptr)
        return;
    server->destroyed = true;
    // The listener is marked with its server, so that code reading from either can see that it is
    // gone.
    if (server->listener != nullptr)
        server->listener->destroyed = true;
    if (s_busy > 0)
        s_retiredServers.push_back(server);
    else
        delete server;
}

int32_t Network_AllocSocketSlot()
{
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        if (!g_SocketTable[i].used) {
            g_SocketTable[i] = SocketTableEntry{};
            g_SocketTable[i].used = true;
            return i;
        }
    }
    return -1;
}

void Network_DestroySocket(int32_t index)
{
    if (!Valid(index) || !g_SocketTable[index].used)
        return;
    SocketTableEntry& entry = g_SocketTable[index];
    // The entry goes out of use before anything is torn down, so a repeated call for this index
    // returns at the top.
    entry.used = false;
    entry.clientOfServer = false;
    if (qnServer* server = entry.server) {
        // Entries whose socket this server gives up stay in the table without the client mark, and
        // Network_Tick then serves them itself.
        for (SocketTableEntry& other : g_SocketTable)
            if (other.clientOfServer && other.socket != nullptr && server->RemoveClient(other.socket))
                other.clientOfServer = false;
        if (server->listener != nullptr)
            qnSocket::CloseOther(server->listener);
        Network_Retire(server);
    }
    if (qnSocket* socket = entry.socket) {
        // The entry does not say which server accepted the socket, so each one is asked to forget
        // it before the object can be freed.
        for (SocketTableEntry& other : g_SocketTable)
            if (other.server != nullptr)
                other.server->RemoveClient(socket);
        qnSocket::CloseOther(socket);
        socket->loginState = kLoginClosed;
        Network_Retire(socket);
    }
    entry.socket = nullptr;
    entry.server = nullptr;
}

// Unlike Network_DestroySocket, this does not take the socket out of any server's client list;
// that is left to the caller.
int32_t Network_DropClient(qnSocket* socket)
{
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        SocketTableEntry& entry = g_SocketTable[i];
        if (!entry.used || entry.socket != socket)
            continue;
        qnSocket::CloseOther(socket);
        Network_Retire(socket);
        if (entry.server != nullptr)
            Network_Retire(entry.server);
        entry = SocketTableEntry{};
        return i;
    }
    return -1;
}

qnSocket* Network_EntrySocket(int32_t index)
{
    if (!Valid(index) || !g_SocketTable[index].used)
        return nullptr;
    const SocketTableEntry& entry = g_SocketTable[index];
    if (entry.socket != nullptr)
        return entry.socket;
    return entry.server != nullptr ? entry.server->listener : nullptr;
}

void Network_PollServers()
{
    NetworkBusy busy;
    for (SocketTableEntry& entry : g_SocketTable)
        if (entry.used && entry.server != nullptr)
            entry.server->Poll();
}

void Network_Tick()
{
    // The hold keeps a socket readable after a handler has destroyed it, which the checks of
    // destroyed below depend on.
    NetworkBusy busy;
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        SocketTableEntry& entry = g_SocketTable[i];
        if (!entry.used)
            continue;
        if (qnSocket* socket = entry.socket) {
            socket->Update();
            // Update may lead to the entry being destroyed or even given to another socket, so
            // both the flag and the pointer are compared.
            if (!entry.used || entry.socket != socket)
                continue;
            if (socket->HasQueuedBytes() && !entry.clientOfServer)
                socket->FlushSendQueue();
        }
        if (qnServer* server = entry.server) {
            server->Poll();
            continue;
        }
        qnSocket* socket = entry.socket;
        // A socket still connecting or in its handshake is passed over, or ReceiveStream would
        // take those bytes for packets.
        if (socket == nullptr || socket->receive == nullptr || entry.clientOfServer || socket->connectPending ||
            socket->handshakeInProgress)
            continue;
        switch (socket->type) {
        case kSocketTcp:
        case kSocketTcpConnectOnly:
            // A peer that claims a packet over the cap loses its connection; like any peer
            // that leaves, that is not an event.
            if (socket->ReceiveStream(nullptr) == StreamRead::Dropped && !socket->destroyed)
                qnSocket::CloseOther(socket);
            break;
        case kSocketUdp:
        case kSocketTcpDatagrams: socket->ReceiveDatagrams(); break;
        default: break;
        }
    }
    Network_ReliableTick();
}

void Network_Shutdown()
{
    for (int32_t i = 0; i < kSocketTableSize; ++i)
        Network_DestroySocket(i);
    Rely_Shutdown();
    // When a handler calls the shutdown, s_busy is above 0 and the outermost NetworkBusy does the
    // freeing.
    if (s_busy == 0)
        FreeRetired();
}
