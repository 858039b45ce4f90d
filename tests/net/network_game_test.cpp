// The runner plays tests/games/network.game on eight free loopback ports: the game's own
// server, blocking and non-blocking connects, packets up to 1 MiB, a raw server, datagrams
// framed, raw and reliable, a datagram server, and a handler that destroys its own socket. And
// tests/games/network_spawn.game, whose network event makes one more instance of its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/net_support.h"
#include "world/game_run_support.h"

namespace {

bool Has(const GameRun& run, const std::string& line)
{
    return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
}

size_t Count(const GameRun& run, const std::string& prefix)
{
    return size_t(std::count_if(run.lines.begin(), run.lines.end(),
                                [&](const std::string& l) { return l.starts_with(prefix); }));
}

TEST(NetworkGame, EveryKindOfSocketAndItsEvents)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    std::vector<std::string> args;
    for (int i = 0; i < 8; ++i)
        args.push_back(std::to_string(FreePort()));
    args.push_back("-noerrors");
    const GameRun run = PlayGame("network", args);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(Has(run, "done")) << run.output;
    // Three blocking connects, each with the server's connect event before it returns.
    EXPECT_EQ(Count(run, "connect 0"), 3u) << run.output;
    EXPECT_EQ(Count(run, "ev 1 id 0 sock "), 4u) << run.output;   // and the non-blocking one
    for (const char* line : {"sent 12", "sent 13", "sent 1512", "sent 1048588", "nb 0", "nb refused 0", "refused -1",
                             "raw connect 0", "raw sent 8", "udp 20", "udp raw 8", "rely 4", "dgram 8", "ids 12 14 15 9"})
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.output;
    // The four packets, each one event with its bytes.
    for (const char* line : {"ev 3 id 2 sock undefined size 0 ok undefined ip 127.0.0.1",
                             "ev 3 id 2 sock undefined size 1 ok undefined ip 127.0.0.1",
                             "ev 3 id 2 sock undefined size 1500 ok undefined ip 127.0.0.1",
                             "ev 3 id 2 sock undefined size 1048576 ok undefined ip 127.0.0.1", "big last 77"})
        EXPECT_EQ(Count(run, line), 1u) << line << "\n" << run.output;
    // The destroyed client's disconnect names its former id at the server.
    EXPECT_TRUE(Has(run, "ev 2 id 0 sock 4 size undefined ok undefined ip 127.0.0.1")) << run.output;
    // Non-blocking: one result each, refused 0 and accepted 1.
    EXPECT_EQ(Count(run, "ev 4 "), 2u) << run.output;
    EXPECT_TRUE(Has(run, "ev 4 id 7 sock 7 size undefined ok 0 ip 127.0.0.1")) << run.output;
    EXPECT_TRUE(Has(run, "ev 4 id 3 sock 3 size undefined ok 1 ip 127.0.0.1")) << run.output;
    // The raw server: connect at accept, then the raw bytes.
    EXPECT_TRUE(Has(run, "ev 1 id 9 sock 4 size undefined ok undefined ip 127.0.0.1")) << run.output;
    EXPECT_TRUE(Has(run, "ev 3 id 4 sock undefined size 8 ok undefined ip 127.0.0.1")) << run.output;
    // Datagrams: the handler destroyed its socket at the first of two; reliable once; the server's id.
    EXPECT_EQ(Count(run, "ev 3 id 12 "), 1u) << run.output;
    EXPECT_EQ(Count(run, "destroyed own"), 1u) << run.output;
    EXPECT_EQ(Count(run, "ev 3 id 14 sock undefined size 4 "), 1u) << run.output;
    EXPECT_EQ(Count(run, "ev 3 id 15 sock undefined size 8 "), 1u) << run.output;
}

// The server's connect event goes to the N instances and to the N they made, which the walk
// reaches further on in the object's list; not to the N those made, so the event ends.
TEST(NetworkGame, AnEventThatMakesItsKindEnds)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    for (int n : {2, 10}) {
        const GameRun run = PlayGame("network_spawn", {std::to_string(FreePort()), std::to_string(n), "-noerrors"});
        ASSERT_EQ(run.status, 0) << n << "\n" << run.output;
        EXPECT_TRUE(Has(run, "done")) << n << "\n" << run.output;
        EXPECT_EQ(Count(run, "net"), size_t(2 * n)) << n << "\n" << run.output;
    }
}

}  // namespace
