// The network fuzzers' corpora replayed: the stream reader (a script's socket and a server's
// client, handlers destroying the socket) and the reliable reader with its timers, with no
// crash, payloads within what came, and no sanitizer report in the sanitizer build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../fuzz/net_rely_fuzz_one.h"
#include "../../fuzz/net_stream_fuzz_one.h"

namespace {

template <typename Run>
int Replay(const char* folder, Run run)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus" / folder;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    return count;
}

TEST(NetCorpus, EveryStreamInputRunsThrough)
{
    EXPECT_GT(Replay("net_stream", net_stream_fuzz::RunOne), 0);
    for (const SocketTableEntry& e : g_SocketTable)
        EXPECT_FALSE(e.used);
}

TEST(NetCorpus, EveryReliableInputRunsThrough)
{
    EXPECT_GT(Replay("net_rely", net_rely_fuzz::RunOne), 0);
    EXPECT_EQ(Rely_PendingResends(), 0);
    EXPECT_EQ(Rely_PeerCount(), 0);
}

}  // namespace
