// The ports tests hand to games: distinct within a process and between processes that choose at
// the same time, free for both kinds of socket, and outside the range the system hands out by
// itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <vector>

#include "net/port_support.h"

namespace {

bool Binds(int port, int type)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

bool InSystemRange(int port)
{
    int low = 32768, high = 60999;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2)
            low = 32768, high = 60999;
        std::fclose(f);
    }
    return port >= low && port <= high;
}

TEST(FreePorts, DistinctFreeAndOutsideTheSystemsOwnRange)
{
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const int port = FreePort();
        ASSERT_GT(port, 0);
        EXPECT_TRUE(seen.insert(port).second) << port << " handed out twice";
        EXPECT_FALSE(InSystemRange(port)) << port;
        EXPECT_TRUE(Binds(port, SOCK_STREAM) && Binds(port, SOCK_DGRAM)) << port;
    }
    // A run is consecutive and shares no port with what came before.
    const int first = FreePorts(5);
    ASSERT_GT(first, 0);
    for (int p = first; p < first + 5; ++p)
        EXPECT_TRUE(seen.insert(p).second) << p << " handed out twice";
}

// Processes that choose side by side, each holding its ports until all have chosen, never get
// the same port: what one process reserved stays out of the others' reach until it ends.
TEST(FreePorts, ProcessesChoosingTogetherGetDistinctPorts)
{
    constexpr int kProcesses = 8, kEach = 1000;
    int results[2], hold[2];
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kProcesses; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(results[0]);
            close(hold[1]);
            int ports[kEach];
            for (int& p : ports)
                p = FreePort();
            const bool sent = write(results[1], ports, sizeof ports) == ssize_t(sizeof ports);
            char end;
            while (read(hold[0], &end, 1) > 0) {
            }
            _exit(sent ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(results[1]);
    close(hold[0]);
    std::set<int> seen;
    int duplicates = 0, received = 0;
    int ports[kEach];
    for (int c = 0; c < kProcesses; ++c) {
        size_t got = 0;
        while (got < sizeof ports) {
            const ssize_t n = read(results[0], reinterpret_cast<char*>(ports) + got, sizeof ports - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        if (got < sizeof ports)
            break;
        for (int p : ports) {
            ++received;
            if (p <= 0 || !seen.insert(p).second)
                ++duplicates;
        }
    }
    close(hold[1]);   // every child ends now, releasing its ports
    close(results[0]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(received, kProcesses * kEach);
    EXPECT_EQ(duplicates, 0);
}

}  // namespace
