// Hostile peers against a server of the runner while the game's own client sends it 300
// numbered packets: each peer is dropped with its event or none, every numbered packet
// arrives in order, and the runner's peak memory stays small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "net/handshake.h"
#include "net/net_support.h"
#include "net/socket.h"
#include "world/game_run_support.h"

namespace {

size_t Count(const GameRun& run, const std::string& line)
{
    return size_t(std::count(run.lines.begin(), run.lines.end(), line));
}

// A connection to the port once something listens there (the game is starting).
int ConnectWhenUp(int port)
{
    int fd = -1;
    WaitUntil([&] { return (fd = ConnectLoopback(port)) >= 0; });
    return fd;
}

bool LogIn(int fd)
{
    return ReadExactly(fd, 18) == HandshakeGreeting() && WriteAll(fd, HandshakeAnswer()) &&
           ReadExactly(fd, 12) == HandshakeAck();
}

// The peak resident size in KiB of the process whose command line holds the text.
long PeakKiB(const std::string& marker)
{
    DIR* proc = opendir("/proc");
    long found = -1;
    while (dirent* d = proc ? readdir(proc) : nullptr) {
        std::ifstream cmd(std::string("/proc/") + d->d_name + "/cmdline");
        std::string text((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        std::replace(text.begin(), text.end(), '\0', ' ');
        if (text.find("runner") == std::string::npos || text.find(marker) == std::string::npos)
            continue;
        std::ifstream status(std::string("/proc/") + d->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmHWM:"))
                found = std::atol(line.c_str() + 6);
    }
    if (proc)
        closedir(proc);
    return found;
}

TEST(NetworkHostile, PeersAreDroppedWhileTheGamesOwnPacketsArriveInOrder)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const int port = FreePort(), smallPort = FreePort();
    const std::string marker = std::to_string(port) + " " + std::to_string(smallPort);
    std::vector<std::string> failures;
    long peak = -1;
    std::thread peers([&] {
        auto expect = [&](bool ok, const char* what) {
            if (!ok)
                failures.push_back(what);
        };
        int fd = ConnectWhenUp(port);
        expect(fd >= 0, "server up");
        expect(ReadExactly(fd, 18) == HandshakeGreeting(), "greeting");
        expect(WriteAll(fd, "garbage garbage garbage\n"), "garbage sent");
        expect(SeesClose(fd), "garbage dropped");
        close(fd);

        std::string huge = Framed("");
        WriteU32LE(reinterpret_cast<uint8_t*>(huge.data()) + 8, 0x7FFFFFF0u);
        fd = ConnectLoopback(port);
        expect(ReadExactly(fd, 18) == HandshakeGreeting() && WriteAll(fd, huge), "2 GB before login");
        expect(SeesClose(fd), "2 GB before login dropped");
        close(fd);

        fd = ConnectLoopback(port);   // gone in the middle of the handshake
        expect(ReadExactly(fd, 18) == HandshakeGreeting(), "greeting before leaving");
        close(fd);

        fd = ConnectLoopback(port);   // logged in, a partial frame, gone
        expect(LogIn(fd) && WriteAll(fd, Framed("abcdef").substr(0, 15)), "partial frame");
        close(fd);

        fd = ConnectLoopback(port);   // logged in, then a claim of 2 GB
        expect(LogIn(fd) && WriteAll(fd, huge + Pattern(100000)), "2 GB after login");
        expect(SeesClose(fd), "2 GB after login dropped");
        close(fd);

        const int first = ConnectWhenUp(smallPort);
        expect(LogIn(first), "first of one");
        const int second = ConnectLoopback(smallPort);
        expect(ReadExactly(second, 6) == "BW:BYE", "BW:BYE");
        expect(SeesClose(second), "second closed");
        close(second);

        peak = PeakKiB(marker);
        fd = ConnectLoopback(port);
        expect(LogIn(fd) && WriteAll(fd, Framed("END")), "end");
        SeesClose(fd);
        close(fd);
        close(first);
    });
    const GameRun run = PlayGame("network_hostile", {std::to_string(port), std::to_string(smallPort), "-noerrors"});
    peers.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run, "connect 0"), 1u) << run.output;
    EXPECT_EQ(Count(run, "all 300 in order"), 1u) << run.output;
    EXPECT_EQ(run.output.find("order bad"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ERROR: login failed\n"), std::string::npos) << run.output;
    // Connects: the game's own client, the partial frame, the 2 GB claim, the end; the two
    // logged-in peers that went are the only disconnects.
    EXPECT_EQ(Count(run, "ev 1 server 0"), 4u) << run.output;
    EXPECT_EQ(Count(run, "ev 2 server 0"), 2u) << run.output;
    EXPECT_EQ(Count(run, "ev 1 server 1"), 1u) << run.output;
    EXPECT_EQ(Count(run, "done"), 1u) << run.output;
    // A claimed 2 GB was never allocated.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 400 * 1024) << peak << " KiB";
}

}  // namespace
