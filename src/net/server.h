// A listening socket with its clients. Each pass a stream server accepts, greets its clients
// with the connect handshake (unless raw), refuses those over its limit with "BW:BYE", reads
// its clients' packets and reports connects and disconnects; a datagram server reads the
// datagrams that reach its port. Readiness is asked with poll, so descriptors of any number
// serve.
#pragma once

#include <cstdint>

struct qnSocket;

constexpr int32_t kServerSlots = 1024;
constexpr int32_t kServerMaxClients = 1014;
constexpr int32_t kServerBacklog = 5;

struct qnServer {
    qnSocket* listener = nullptr;
    qnSocket* clients[kServerSlots] = {};   // slot 0 holds the listening socket once started
    int32_t members = 0;                    // slots in use
    uint8_t* datagramBuffer = nullptr;
    int32_t datagramBufferSize = 0;
    int32_t replyBufferSize = 131072;
    int32_t socketId = -1;
    bool raw = false;
    bool destroyed = false;   // its table entry went while network code was running
    bool ipv6 = false;        // the listening socket and its clients use IPv6 addresses
    int32_t type = 0;
    int32_t maxClients = kServerMaxClients;
    int32_t clientCount = 0;
    // The address the listener binds (a name or a numeric address); empty: every address.
    char bindAddress[64] = {};

    explicit qnServer(bool rawServer);
    ~qnServer();
    qnServer(const qnServer&) = delete;
    qnServer& operator=(const qnServer&) = delete;

    int32_t Start(int32_t serverType, int32_t port, int32_t maximum, bool debuggerServer);
    void Poll();
    void ProcessStreamClients();
    void ProcessDatagrams();
    // Login check and dispatch of one received packet -> false when the client was dropped.
    bool ProcessPacket(qnSocket* client, const uint8_t* bytes, int32_t length);
    bool RemoveClient(qnSocket* client);
    void SetSocketId(int32_t id);
    void Close();

    // A client gone (peer closed, over the cap, send failure): out of the set, closed, and
    // dropped from the table with the disconnect event when it had logged in.
    void Disconnect(qnSocket* client);
};

// Ends a connection from inside its own read pass: no more bytes either way; the pass then
// finds it closed and reports the client gone.
void Network_ShutDownConnection(qnSocket* client);

// What the remote debugger does with its server's clients; every entry may stay null.
struct NetDebuggerLink {
    void (*loggedIn)(qnSocket* client);
    void (*packet)(qnSocket* client, const uint8_t* bytes, int32_t length);
    void (*clientGone)(qnSocket* client);
};
extern NetDebuggerLink g_NetDebuggerLink;
