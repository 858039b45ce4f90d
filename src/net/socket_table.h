// The socket table: 64 entries that name scripts' sockets, servers and the clients servers
// accepted, the per-frame network step and the shutdown. Handlers of network events may
// destroy any entry while the layer walks its sockets: an object whose entry goes while
// network code runs is marked and freed once that code has returned.
#pragma once

#include <cstdint>

struct qnServer;
struct qnSocket;

constexpr int32_t kSocketTableSize = 64;

struct SocketTableEntry {
    bool used = false;
    bool clientOfServer = false;
    qnSocket* socket = nullptr;
    qnServer* server = nullptr;
};
extern SocketTableEntry g_SocketTable[kSocketTableSize];

// The first unused entry, marked used and emptied, or -1.
int32_t Network_AllocSocketSlot();
void Network_DestroySocket(int32_t index);
// Drops the entry holding the socket (closing and freeing it) -> its index, or -1.
int32_t Network_DropClient(qnSocket* socket);
void Network_PollServers();
void Network_Tick();
void Network_Shutdown();
// The used entry's socket, or its server's listening socket; null for anything else.
qnSocket* Network_EntrySocket(int32_t index);

// Held while network code that may run event handlers is on the stack; objects destroyed
// meanwhile are freed when the last hold ends.
struct NetworkBusy {
    NetworkBusy();
    ~NetworkBusy();
    NetworkBusy(const NetworkBusy&) = delete;
    NetworkBusy& operator=(const NetworkBusy&) = delete;
};
// Frees the socket or server now, or once no network code runs.
void Network_Retire(qnSocket* socket);
void Network_Retire(qnServer* server);
