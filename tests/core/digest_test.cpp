// MD5 and SHA-1: the published test vectors, the corrupted/computed rules of the SHA-1
// context, and agreement with md5sum and sha1sum on random files.
#include "core/digests/md5.h"
#include "core/digests/sha1.h"
#include "stream_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds the message in pieces of `piece` bytes, so that block boundaries fall everywhere.
template <class Feed>
void InPieces(const std::string& message, size_t piece, Feed feed)
{
    // A piece of 0 means the whole message at once. The added 1 keeps the step above zero for an
    // empty message, for which feed is never called.
    if (piece == 0) piece = message.size() + 1;
    for (size_t i = 0; i < message.size(); i += piece) feed(message.data() + i, std::min(piece, message.size() - i));
}

std::string Md5Hex(const std::string& message, size_t piece = 0)
{
    MD5Context ctx;
    MD5Init(&ctx);
    InPieces(message, piece, [&](const char* p, size_t n) { MD5Update(&ctx, p, n); });
    MD5Final(&ctx);
    // 32 hex digits and the terminator; the SHA-1 text below needs 40 and one.
    char hex[33];
    MD5_DigestToHex(&ctx, hex);
    return hex;
}

std::string Sha1Hex(const std::string& message, size_t piece = 0)
{
    SHA1Context ctx;
    SHA1Reset(&ctx);
    InPieces(message, piece, [&](const char* p, size_t n) { SHA1Input(&ctx, p, n); });
    EXPECT_EQ(SHA1Result(&ctx), 1);
    char hex[41];
    SHA1_DigestToHex(&ctx, hex);
    return hex;
}

} // namespace

TEST(Digest, Md5MatchesRfc1321Vectors)
{
    struct Case { std::string message; const char* digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    // Pieces of 7 bytes split the 64-byte blocks at changing places, while pieces of 64 feed exact
    // blocks. The million letters make exactly 15625 blocks, so their padding needs a block of its
    // own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20));
        EXPECT_EQ(Md5Hex(c.message), c.digest);
        EXPECT_EQ(Md5Hex(c.message, 7), c.digest);
        EXPECT_EQ(Md5Hex(c.message, 64), c.digest);
    }
}

TEST(Digest, Sha1MatchesFips180Vectors)
{
    struct Case { std::string message; const char* digest; };
    // The 55-byte row is the longest message that still pads into one block: 55 + 1 marker byte +
    // 8 length bytes = 64. The 56-letter row already needs a second.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20));
        EXPECT_EQ(Sha1Hex(c.message), c.digest);
        EXPECT_EQ(Sha1Hex(c.message, 13), c.digest);
    }
}

TEST(Digest, Sha1ResultTwiceKeepsTheDigestAndLaterInputCorrupts)
{
    SHA1Context ctx;
    SHA1Reset(&ctx);
    SHA1Input(&ctx, "abc", 3);
    ASSERT_EQ(SHA1Result(&ctx), 1);
    char first[41], second[41];
    SHA1_DigestToHex(&ctx, first);
    // Asking again must not pad and hash a second time, or the digest would change.
    ASSERT_EQ(SHA1Result(&ctx), 1);
    SHA1_DigestToHex(&ctx, second);
    EXPECT_STREQ(first, second);

    SHA1Input(&ctx, "x", 0);   // a length of 0 does nothing
    EXPECT_FALSE(ctx.corrupted);
    // Real input after the result marks the context as corrupted, and from then on SHA1Result
    // returns 0 instead of 1.
    SHA1Input(&ctx, "d", 1);
    EXPECT_TRUE(ctx.corrupted);
    EXPECT_EQ(SHA1Result(&ctx), 0);
}

TEST(Digest, AgreesWithMd5sumAndSha1sumOnRandomFiles)
{
    TempHome home;
    // Sizes sit on both sides of the padding limits: 55 and 56 for one block, 119 and 120 for two,
    // and 63 to 65 around a full block.
    const size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 65536, 300001};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string data = RandomBytes(size, uint32_t(size) + 1);
        const std::string path = home.File("random.bin");
        WriteFileBytes(path, data);
        // The tools print the digest first and an input name after it, so only the leading 32 or
        // 40 characters are compared.
        EXPECT_EQ(Md5Hex(data, 1000), RunCommand("md5sum < " + path).substr(0, 32));
        EXPECT_EQ(Sha1Hex(data, 1000), RunCommand("sha1sum < " + path).substr(0, 40));
    }
}
