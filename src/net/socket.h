// The one socket object of the network layer: script sockets, a server's listening socket and
// the clients it accepts. It owns a descriptor and three byte buffers (receive, delivery, send
// queue), reassembles framed packets from a stream, hands them to scripts or to its server,
// and runs the connect and the connect handshake. Connected stream descriptors never block:
// what a send cannot hand over at once waits in the socket's queue, in order.
#pragma once

#include <cstdint>
#include <sys/socket.h>

class IBuffer;
struct qnServer;

// Socket types: the argument of the creating built-ins, also a server's type.
enum : int32_t {
    kSocketTcp = 0,
    kSocketUdp = 1,
    kSocketBluetooth = 2,
    kSocketTcpConnectOnly = 3,   // stream made by the connect, never bound
    kSocketTcpDatagrams = 4,     // stream made at creation, read as datagrams
};

// Login states of a server's client.
enum : int32_t { kLoginNone = 0, kLoginGreeted = 1, kLoginConnected = 2, kLoginClosed = 3 };

// What one stream read pass found.
enum class StreamRead : int32_t {
    Nothing,    // no byte came
    Data,       // bytes came, the connection stays
    Closed,     // the peer closed or reset the connection (data read before it was handed over)
    Dropped,    // the peer claimed a packet over the cap: the caller drops the connection
};

struct qnSocket {
    int32_t descriptor = -1;
    int32_t otherDescriptor = -1;
    int32_t type = kSocketTcp;
    int32_t extraFlags = 0;
    socklen_t peerAddressLength = 0;
    sockaddr_storage peerAddress = {};
    int32_t loginState = kLoginNone;
    bool debugger = false;
    bool connectPending = false;
    bool handshakeWanted = false;
    bool handshakeInProgress = false;
    bool reliable = false;
    bool ipv6 = false;
    bool destroyed = false;       // its table entry went while network code was running
    bool debuggerLoggedIn = false;
    int32_t handshakeState = 0;
    int64_t handshakeStart = 0;
    int64_t connectStart = 0;
    IBuffer* replyBuffer = nullptr;   // the debugger's packet builder on a debugger client

    uint8_t* receive = nullptr;
    int32_t receiveCapacity = 0;
    uint8_t* delivery = nullptr;
    int32_t deliveryCapacity = 0;
    // Bytes handed to send but not yet taken by the system, from sendHead to sendLength.
    uint8_t* sendQueue = nullptr;
    int32_t sendCapacity = 0;
    int32_t sendHead = 0;
    int32_t sendLength = 0;

    int32_t socketId = -1;
    char address[64] = {};
    int32_t port = 0;
    int32_t peerPort = 0;
    int32_t receiveTimeout = 120;
    int32_t sendTimeout = 120;
    int32_t expectedTotal = 0;   // 0 no header yet, -1 unframed data, > 0 the framed total
    int32_t received = 0;

    explicit qnSocket(int32_t socketType);
    ~qnSocket();
    qnSocket(const qnSocket&) = delete;
    qnSocket& operator=(const qnSocket&) = delete;

    // ---- portable half (socket_stream.cpp, socket_datagram.cpp, socket_connect.cpp) ----
    void InitAccepted(int32_t fd, int32_t socketType, bool allocate);
    void AllocReceiveBuffer(int32_t bytes);
    void FreeBuffers();
    // One bounded read pass over a stream; complete packets go to the server (when given) or
    // to scripts.
    StreamRead ReceiveStream(qnServer* server);
    int32_t ReceiveUpTo(int32_t wanted);
    void ReceiveDatagrams();
    void DeliverPacket(int32_t length, const uint8_t* bytes);
    int32_t SendPacket(const uint8_t* bytes, int32_t length);
    int32_t SendTo(const char* host, int32_t port, const uint8_t* bytes, int32_t length, bool framed);
    int32_t ConnectBlocking(const char* host, int32_t port);
    int32_t HandshakeStep();
    void GetPeerAddress();
    // Hands queued bytes to the system; false when the connection failed and was closed.
    bool FlushSendQueue();
    bool HasQueuedBytes() const { return sendLength > sendHead; }

    // ---- operating-system half (socket_os.cpp, socket_connect.cpp) ----
    static int32_t Startup();
    static bool UseIPv6();
    int32_t CreateDescriptor();
    int32_t Create();
    int32_t Bind(const sockaddr* address, socklen_t length);
    int32_t BindAny(int32_t port);
    int32_t Listen(int32_t backlog);
    int32_t Accept();
    int32_t Recv(void* buffer, int32_t size, int32_t flags);
    // Hands all bytes over or queues the rest (never blocks, never cuts) -> length, or -1
    // when the connection failed or the queue overflowed (the descriptor is then closed).
    int32_t Send(const void* bytes, int32_t length);
    int32_t RecvFrom(void* buffer, int32_t size, int32_t flags, char* addressText, int32_t* port);
    int32_t BytesPending();
    int32_t Connect(const char* host, int32_t port);
    int32_t SendToAddress(const char* host, int32_t port, const uint8_t* bytes, int32_t length);
    int32_t Broadcast(int32_t port, const uint8_t* bytes, int32_t length);
    int32_t SetTimeouts(int32_t receiveMs, int32_t sendMs);
    int32_t DisableLinger();
    void Update();
    void Close();
    static void CloseOther(qnSocket* socket);
};

// The layer's global state.
struct NetLayerState {
    bool started = false;
    int32_t lastError = 0;
    int32_t connectTimeoutMs = 50000;
    bool nonBlockingConnect = false;
    bool trace = false;   // "-networkdebug": packets are dumped to the debug output
};
extern NetLayerState g_NetLayer;

// Starts the socket layer once.
void Network_StartLayer();

// Bytes a socket made by a built-in and a server's client start with.
constexpr int32_t kScriptReceiveBuffer = 65536;
constexpr int32_t kClientReceiveBuffer = 4096;
// The most bytes one pass reads from one stream, and the most datagrams: a flooding peer
// neither stalls the frame nor grows memory faster than packets are handed over.
constexpr int32_t kReadBudgetPerPass = 1 << 20;
constexpr int32_t kDatagramsPerPass = 256;
// Bytes waiting to be sent beyond which the connection is dropped.
constexpr int32_t kSendQueueCap = (64 << 20) + (16 << 20);

// Grows a datagram buffer by 32,768 bytes (or to the pending count) when the pending datagram
// would not fit -> false when the memory cannot be had.
bool GrowForDatagram(uint8_t** buffer, int32_t* capacity, int32_t pending);

// The trace dump: one line per 16 bytes ("%08x :: ", " %02x" each, a tab, " %c" or " .").
void Network_HexDump(struct tagIConsole* console, const uint8_t* bytes, int32_t length);

// Host-order little-endian word at p.
inline uint32_t ReadU32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteU32LE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Every outgoing datagram goes through send (when set) in place of the system's sendto, so
// that tests can drop, repeat, reorder or damage datagrams -> bytes sent or -1.
struct NetDatagramHook {
    int32_t (*send)(int32_t fd, const uint8_t* bytes, int32_t length, const sockaddr* to, socklen_t toLength);
};
extern NetDatagramHook g_NetDatagramHook;
