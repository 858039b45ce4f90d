/*
 * Checks that a byte ring holds one byte less than its capacity, moves as much as fits and returns
 * that amount, and keeps the order across its end. The ring has to be created by each test before
 * use; the fixture destroys it afterwards. The last test shares it between two threads without a
 * lock of its own, so the order there rests on the ring alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "core/containers/ring_buffer.h"

namespace {

struct RingBufferTest : ::testing::Test
{
    RingBuffer ring;
    // Also runs after a failed ASSERT, and after a test that has already destroyed the ring
    // itself.
    void TearDown() override { ring.Destroy(); }
};

TEST_F(RingBufferTest, HoldsOneByteLessThanItsCapacity)
{
    ring.Create(8);
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(ring.GetFree(), 7u);
    EXPECT_EQ(ring.Write(bytes, 10), 7u);
    EXPECT_EQ(ring.GetFree(), 0u);
    EXPECT_EQ(ring.GetAvailable(), 7u);
    EXPECT_EQ(ring.Write(bytes, 1), 0u) << "a full buffer drops the bytes";

    uint8_t out[10] = {};
    EXPECT_EQ(ring.Read(out, 10), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], bytes[i]);
    EXPECT_EQ(ring.Read(out, 10), 0u) << "an empty buffer gives nothing";
}

TEST_F(RingBufferTest, WritesAndReadsWrapAroundTheEnd)
{
    ring.Create(8);
    const uint8_t first[5] = {1, 2, 3, 4, 5};
    const uint8_t second[6] = {10, 11, 12, 13, 14, 15};
    uint8_t out[8] = {};
    ASSERT_EQ(ring.Write(first, 5), 5u);
    ASSERT_EQ(ring.Read(out, 5), 5u);
    // Both positions stand at 5 by now, so the six bytes go to slots 5, 6, 7, 0, 1 and 2. The read
    // of 4 ends at slot 0 and the next one finds 2 left.
    ASSERT_EQ(ring.Write(second, 6), 6u);
    EXPECT_EQ(ring.GetAvailable(), 6u);
    EXPECT_EQ(ring.Read(out, 4), 4u); // partial read across the end
    EXPECT_EQ(ring.Read(out + 4, 4), 2u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], second[i]);
}

TEST_F(RingBufferTest, TooSmallBuffersHoldNothing)
{
    // Capacity 0 is the delicate one: capacity minus one would wrap to a huge unsigned value.
    for (uint32_t capacity : {0u, 1u}) {
        SCOPED_TRACE(capacity);
        ring.Create(capacity);
        uint8_t byte = 42;
        EXPECT_EQ(ring.GetFree(), 0u);
        EXPECT_EQ(ring.Write(&byte, 1), 0u);
        EXPECT_EQ(ring.GetAvailable(), 0u);
        EXPECT_EQ(ring.Read(&byte, 1), 0u);
        ring.Destroy();
    }
}

// The capture thread writes while the audio engine reads: every byte arrives once, in order.
TEST_F(RingBufferTest, OneWriterOneReaderKeepTheOrder)
{
    // 97 shares no factor with the chunk sizes 61 and 45, so the wrap falls at ever different
    // places.
    ring.Create(97);
    constexpr uint32_t kTotal = 1 << 20;
    std::thread writer([this] {
        uint8_t chunk[61];
        uint32_t sent = 0;
        while (sent < kTotal) {
            uint32_t n = std::min<uint32_t>(sizeof chunk, kTotal - sent);
            for (uint32_t i = 0; i < n; ++i)
                chunk[i] = uint8_t((sent + i) * 31 + 7);
            uint32_t wrote = ring.Write(chunk, n);
            // Advances only by what was accepted; the rest is built again from its position in the
            // next round.
            sent += wrote;
            if (wrote < n)
                std::this_thread::yield();
        }
    });
    uint32_t received = 0;
    uint32_t wrong = 0;
    uint8_t buffer[45];
    while (received < kTotal) {
        uint32_t n = ring.Read(buffer, sizeof buffer);
        // The expected byte follows from the position alone. Since 31 is odd, the pattern repeats
        // only after 256 bytes, so a lost or doubled byte shows up as mismatches.
        for (uint32_t i = 0; i < n; ++i)
            wrong += buffer[i] != uint8_t((received + i) * 31 + 7);
        received += n;
        if (n == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(ring.GetAvailable(), 0u);
}

} // namespace
