// The test ports: a process-wide set of the ports handed out, a byte-range lock per port in a
// lock file every test process shares (the system drops a process's locks when it ends, however
// it ends), and a bind probe that the port is free right now.
#include "net/port_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>

namespace {

// In /tmp, not $TMPDIR, so that every test process on the machine meets the same file.
constexpr const char* kLockFile = "/tmp/runner-test-ports.lock";
// Ports below this are left to system services.
constexpr int kLowestPort = 1024;
// How many ports below the system's own range are used, at most.
constexpr int kSpan = 16384;

struct PortRange {
    int low = 0;
    int high = 0;   // inclusive
};

// The ports the system chooses by itself (a bind to port 0, a connect's local end).
PortRange SystemRange()
{
    PortRange r{32768, 60999};
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        PortRange read;
        if (std::fscanf(f, "%d %d", &read.low, &read.high) == 2 && read.low <= read.high)
            r = read;
        std::fclose(f);
    }
    return r;
}

// The ports to choose from: below the system's range, else above it, else (a system that takes
// every port for itself) all of them, where the lock and the probe still keep them distinct.
PortRange Candidates()
{
    const PortRange system = SystemRange();
    constexpr int kEnough = 1024;
    if (system.low - kLowestPort >= kEnough)
        return {std::max(kLowestPort, system.low - kSpan), system.low - 1};
    if (65535 - system.high >= kEnough)
        return {system.high + 1, std::min(65535, system.high + kSpan)};
    return {kLowestPort, 65535};
}

struct Reservations {
    std::mutex lock;
    std::set<int> handedOut;
    int lockFile = -2;   // -2 not opened yet, -1 unavailable (then only this process is kept apart)
};

Reservations& R()
{
    static Reservations r;
    return r;
}

// The lock file, opened once and never closed: closing any descriptor of it would drop every
// lock this process holds on it.
int LockFile(Reservations& r)
{
    if (r.lockFile == -2) {
        r.lockFile = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (r.lockFile >= 0)
            fchmod(r.lockFile, 0666);   // another user's tests share it too (best effort)
    }
    return r.lockFile;
}

bool LockPort(int fd, int port, short type)
{
    if (fd < 0)
        return true;
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = port;
    l.l_len = 1;
    return fcntl(fd, F_SETLK, &l) == 0;
}

// True when nothing holds the port for TCP or UDP on any address, not even a closing connection.
bool Unbound(int port)
{
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(uint16_t(port));
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (!bound)
            return false;
    }
    return true;
}

// Reserves port .. port + count - 1, all or none.
bool Reserve(Reservations& r, int port, int count)
{
    const int fd = LockFile(r);
    int locked = 0;
    for (; locked < count; ++locked) {
        const int p = port + locked;
        if (r.handedOut.count(p) != 0 || !LockPort(fd, p, F_WRLCK))
            break;
        if (!Unbound(p)) {
            LockPort(fd, p, F_UNLCK);
            break;
        }
    }
    if (locked < count) {
        for (int i = 0; i < locked; ++i)
            LockPort(fd, port + i, F_UNLCK);
        return false;
    }
    for (int i = 0; i < count; ++i)
        r.handedOut.insert(port + i);
    return true;
}

}  // namespace

int FreePorts(int count)
{
    Reservations& r = R();
    const std::lock_guard<std::mutex> guard(r.lock);
    const PortRange range = Candidates();
    const int size = range.high - range.low + 1 - (count - 1);
    if (count >= 1 && size > 0) {
        // Processes starting together begin their search at different places, so they seldom
        // try the same ports.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const int start = int((uint64_t(getpid()) * 2654435761u + uint64_t(now)) % uint64_t(size));
        for (int i = 0; i < size; ++i) {
            const int port = range.low + (start + i) % size;
            if (Reserve(r, port, count))
                return port;
        }
    }
    ADD_FAILURE() << "no run of " << count << " free ports in " << range.low << ".." << range.high;
    return 0;
}

int FreePort() { return FreePorts(1); }
