// Name resolution and broadcasting. The local host name and numeric texts never reach the
// resolver; an unknown host and a broadcast run in a network namespace the test makes (its
// own loopback up with a broadcast route), so that no outside DNS or network is asked.
#include "net/net_support.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "net/socket.h"

namespace {

using Resolve = NetTest;

TEST_F(Resolve, TheLocalNameAndNumericTextsResolveWithoutTheResolver)
{
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(Text("network_resolve", {S(name)}), "127.0.0.1");
    EXPECT_EQ(Text("network_resolve", {S("10.1.2.3")}), "10.1.2.3");
    EXPECT_EQ(Text("network_resolve", {S("255.255.255.254")}), "255.255.255.254");
}

// Runs this test binary's namespace cases inside `unshare -rn` -> false when refused.
bool InNamespace(const std::string& filter, int* status)
{
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    char exe[4096] = {};
    if (readlink(self.c_str(), exe, sizeof exe - 1) <= 0)
        return false;
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0)
        return false;
    const std::string command =
        "NET_IN_NAMESPACE=1 unshare -rn sh -c 'ip link set lo up && ip addr add 10.9.0.1/24 brd + dev lo && "
        "ip route add broadcast 255.255.255.255 dev lo && exec \"$0\" --gtest_filter=" +
        filter + "' " + exe + " >/dev/null 2>&1";
    *status = std::system(command.c_str());
    return true;
}

TEST_F(Resolve, InANamespace)
{
    if (std::getenv("NET_IN_NAMESPACE") == nullptr) {
        int status = -1;
        if (!InNamespace("Resolve.InANamespace", &status))
            GTEST_SKIP() << "no network namespace can be made here";
        EXPECT_EQ(status, 0) << "the namespace run failed";
        return;
    }
    EXPECT_EQ(Text("network_resolve", {S("no-such-host.invalid")}), "");
    const int port = FreePort();
    const int receiver = int(Real("network_create_socket_ext", {R(1), R(port)}));
    const int sender = int(Real("network_create_socket", {R(1)}));
    const int buffer = MakeBuffer("to all");
    EXPECT_EQ(Real("network_send_broadcast", {R(sender), R(port), R(buffer), R(6)}), 6);
    ASSERT_TRUE(TickUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].id, receiver);
    EXPECT_EQ(events[0].bytes, "to all");
    // An unknown buffer is the script error.
    EXPECT_EQ(Real("network_send_broadcast", {R(sender), R(port), R(999), R(6)}), -1);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Illegal Buffer ID");
}

}  // namespace
