/*
 * Checks a CRC-32 that is returned without the usual final inversion, against fixed values and
 * against zlib. Empty or null input therefore gives the starting value 0xFFFFFFFF, and a result
 * can be passed straight on to CRC32_Update to continue.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/digests/crc32.h"

namespace {

TEST(Crc32Test, KnownValuesWithoutFinalInversion)
{
    CRC32_InitTable();
    EXPECT_EQ(CRC32_String("123456789"), 0x340BC6D9u);
    EXPECT_EQ(CRC32_Buffer("123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(CRC32_String("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CRC32_Buffer("abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer(nullptr, 0), 0xFFFFFFFFu);
    // Bytes above 0x7F count as unsigned.
    EXPECT_EQ(CRC32_String("\xC3\xA9t\xC3\xA9"), CRC32_Buffer("\xC3\xA9t\xC3\xA9", 5));
}

TEST(Crc32Test, IsTheComplementOfZlibOverRandomBuffers)
{
    std::mt19937 rng(20240601);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(rng() % 5000);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        // zlib inverts at the end, so inverting once more gives the value expected here.
        uint32_t expected = ~uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
        ASSERT_EQ(CRC32_Buffer(bytes.data(), bytes.size()), expected) << bytes.size();

        // Updating in two steps gives the same value as one pass.
        size_t split = bytes.empty() ? 0 : rng() % bytes.size();
        // The first part may be empty, which must hand on the starting value unchanged.
        uint32_t partial = CRC32_Buffer(bytes.data(), split);
        ASSERT_EQ(CRC32_Update(bytes.data() + split, bytes.size() - split, partial), expected);
    }
}

} // namespace
