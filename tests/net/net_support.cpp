// The network fixture and the test's own loopback sockets.
#include "net/net_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "net/handshake.h"
#include "net/net_events.h"
#include "net/reliable_udp.h"
#include "net/socket.h"
#include "net/socket_table.h"

namespace {

NetTest* s_current = nullptr;
// The link as it was before the test, put back by TearDown.
NetEventLink s_savedLink;
// Record is a free function that is handed just the map, so it reaches the running test's handler
// and event list through these two pointers.
std::function<void(const NetEvent&)>* s_handler = nullptr;
std::vector<NetEvent>* s_events = nullptr;

// The value returned lies inside the map's own entry, so it is to be read while the map still
// exists. A missing map and a missing key both give null.
const ScriptValue* Lookup(int map, const char* key)
{
    CDS_Map* m = DsMap_Get(map);
    if (m == nullptr)
        return nullptr;
    ScriptValue k;
    InitValueString(&k, key);
    CDS_MapEntry* e = m->Find(k);
    ReleaseValue(k);
    return e != nullptr ? &e->value : nullptr;
}

int Int(int map, const char* key, int missing)
{
    const ScriptValue* v = Lookup(map, key);
    // A key holding something other than a real counts as missing too, so an undefined size reads
    // as -1 and stays distinct from a true 0.
    return v != nullptr && ValueKind(*v) == VALUE_REAL ? int(v->real) : missing;
}

void Record(int32_t map, bool)
{
    NetEvent e;
    e.type = Int(map, "type", 0);
    e.id = Int(map, "id", -1);
    e.socket = Int(map, "socket", -1);
    e.size = Int(map, "size", -1);
    e.port = Int(map, "port", 0);
    e.otherPort = Int(map, "other_port", 0);
    e.succeeded = Int(map, "succeeded", -1);
    e.buffer = Int(map, "buffer", -1);
    e.map = map;
    if (const ScriptValue* ip = Lookup(map, "ip"); ip != nullptr && ValueKind(*ip) == VALUE_STRING && ip->str)
        e.ip = ip->str->text ? ip->str->text : "";
    if (IBuffer* b = Buffer_Get(e.buffer))
        e.bytes.assign(reinterpret_cast<const char*>(b->data), size_t(b->size));
    s_events->push_back(e);
    // The handler gets a reference into the events vector, which holds until the next record is
    // added.
    if (s_handler != nullptr && *s_handler)
        (*s_handler)(s_events->back());
}

}  // namespace

std::vector<std::string> NetTest::errors;

void NetTest::SetUp()
{
    BuiltinTest::SetUp();
    // The list is static and outlives each fixture object, so it is emptied here. Being static
    // also lets the reporter lambda use it without a capture.
    errors.clear();
    g_ScriptErrorReporter = [](const char* m, bool) { errors.emplace_back(m); };
    s_current = this;
    s_events = &events;
    s_handler = &onEvent;
    // Saved before dispatch is replaced; the link's other members stay as they were.
    s_savedLink = g_NetEventLink;
    g_NetEventLink.dispatch = Record;
    g_NetLayer.connectTimeoutMs = 50000;
    // Connects wait for their result unless a test chooses otherwise, so a test can check events
    // right after the call.
    g_NetLayer.nonBlockingConnect = false;
}

void NetTest::TearDown()
{
    // Shut down first, while Record is still installed and events is still alive, so an event
    // raised on the way out has somewhere to go.
    Network_Shutdown();
    g_NetDatagramHook.send = nullptr;
    g_NetEventLink = s_savedLink;
    onEvent = nullptr;
    s_current = nullptr;
    g_ScriptErrorReporter = nullptr;
    BuiltinTest::TearDown();
}

bool NetTest::TickUntil(const std::function<bool()>& done, int timeoutMs)
{
    // A count that stays at 0 never grows, which turns the quiet period into a plain timeout.
    return TickWhileArriving(done, [] { return size_t(0); }, timeoutMs);
}

bool NetTest::TickWhileArriving(const std::function<bool()>& done, const std::function<size_t()>& arrived,
                                int quietMs)
{
    return WaitWhileProgressing([&] {
        // Tested before the tick, so a condition that already holds ends the wait without running
        // the layer again.
        if (done())
            return true;
        Network_Tick();
        return false;
    }, arrived, quietMs, 1);
}

bool NetTest::TickForEvents(size_t n, int timeoutMs)
{
    // Counts from the start of the test, not from this call: with 2 events recorded, n = 3 waits
    // for one more.
    return TickUntil([&] { return events.size() >= n; }, timeoutMs);
}

std::vector<NetEvent> NetTest::EventsOfType(int type) const
{
    std::vector<NetEvent> out;
    for (const NetEvent& e : events)
        if (e.type == type)
            out.push_back(e);
    return out;
}

int NetTest::MakeBuffer(const std::string& bytes)
{
    const int index = Buffer_Create(int32_t(bytes.size()), eBuffer_Fixed, 1);
    if (!bytes.empty())
        std::memcpy(Buffer_Get(index)->data, bytes.data(), bytes.size());
    return index;
}

int ListenLoopback(int* port, int backlog)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0)
        return -1;
    // The port was left at 0 for the kernel to choose, so it can be read back only after the bind.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return fd;
}

int ConnectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    // The kernel completes the connection from the listener's backlog, so this returns before the
    // other side accepts. That is what lets a test on one thread connect first and tick the server
    // afterwards.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int AcceptWithin(int listener, int timeoutMs)
{
    pollfd p = {listener, POLLIN, 0};
    // Waiting in poll bounds the time, where accept4 alone would block for as long as nobody
    // connects.
    if (poll(&p, 1, timeoutMs) <= 0)
        return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // test program. A short send goes on from where it stopped.
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::string ReadExactly(int fd, size_t n, int timeoutMs, const std::function<void()>& between)
{
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char chunk[65536];
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
        if (between)
            between();
        pollfd p = {fd, POLLIN, 0};
        // The wait is just 2 ms, so between runs again soon even when no bytes come; for a server
        // on the same thread that call is what produces them.
        if (poll(&p, 1, 2) <= 0)
            continue;
        // Never asks for more than is still missing, so bytes after the n wanted stay in the
        // kernel for the next read.
        const size_t want = n - out.size() < sizeof chunk ? n - out.size() : sizeof chunk;
        const ssize_t got = recv(fd, chunk, want, MSG_DONTWAIT);
        if (got == 0)
            break;
        if (got > 0)
            out.append(chunk, size_t(got));
    }
    return out;
}

bool SeesClose(int fd, int timeoutMs, const std::function<void()>& between)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char chunk[65536];
    while (std::chrono::steady_clock::now() < end) {
        if (between)
            between();
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2) <= 0)
            continue;
        const ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        // End of stream counts as closed, and so does an error such as a reset. EAGAIN and EINTR
        // merely mean there was nothing to read this time.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
    return false;
}

std::string Framed(const std::string& payload)
{
    // Three 32-bit words at offsets 0, 4 and 8: magic, header size, payload size. A payload of 4
    // bytes makes a frame of 16.
    std::string out(12, '\0');
    WriteU32LE(reinterpret_cast<uint8_t*>(out.data()), kPacketMagic);
    WriteU32LE(reinterpret_cast<uint8_t*>(out.data()) + 4, kPacketHeaderSize);
    WriteU32LE(reinterpret_cast<uint8_t*>(out.data()) + 8, uint32_t(payload.size()));
    return out + payload;
}

std::string Pattern(size_t n, unsigned seed)
{
    std::string out(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after a few steps.
        // The same seed gives the same bytes, and a shorter pattern is a prefix of a longer one.
        out[i] = char(x >> 24);
    }
    return out;
}

// Built with an explicit length, so a zero byte inside the greeting would not cut it short.
std::string HandshakeGreeting() { return std::string(kHandshakeGreeting, kHandshakeGreetingSize); }

std::string HandshakeAnswer()
{
    std::string a(kHandshakeAnswerSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(a.data());
    WriteU32LE(p, kHandshakeAnswer1);
    WriteU32LE(p + 4, kHandshakeAnswer2);
    // The third word is the length of the whole message, and bytes beyond the three words stay
    // zero.
    WriteU32LE(p + 8, uint32_t(kHandshakeAnswerSize));
    return a;
}

std::string HandshakeAck()
{
    std::string a(kHandshakeAckSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(a.data());
    // Laid out like the answer, with its own two leading values and its own length.
    WriteU32LE(p, kHandshakeAck1);
    WriteU32LE(p + 4, kHandshakeAck2);
    WriteU32LE(p + 8, uint32_t(kHandshakeAckSize));
    return a;
}
