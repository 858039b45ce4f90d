// Base64: the fixed examples, damaged text, the output limit, and agreement with the
// system's base64 tool in both directions.
#include "core/digests/base64.h"
#include "core/stream_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes)
{
    std::vector<char> out(Base64_EncodedSize(bytes.size()));
    Base64Encode(bytes.data(), bytes.size(), out.data());
    return out.data();
}

std::string Decode(const std::string& text)
{
    std::vector<char> out(text.size() * 3 / 4 + 4);
    const size_t n = Base64Decode(text.c_str(), out.size(), out.data(), false);
    return std::string(out.data(), n);
}

} // namespace

TEST(Base64, EncodesAndDecodesTheExamples)
{
    struct Case { std::string bytes; std::string text; };
    const Case cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
        {std::string("\xFB\xFF\x00", 3), "+/8A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.bytes), c.text);
        EXPECT_EQ(Decode(c.text), c.bytes);
    }
}

TEST(Base64, DamagedTextDecodesUpToTheFirstStrangeCharacter)
{
    struct Case { const char* text; std::string bytes; };
    const Case cases[] = {
        {"YW!j", "a"},           // the group is cut at '!'
        {"YWJjZA==YWJj", "abcd"},  // decoding stops at the first '='
        {"Y", ""},               // one leftover character gives nothing
        {"YWJ", "ab"},
        {"YWJj\nZA==", "abc"},   // line breaks are not part of the alphabet
        {"\xC3\xA9YWJj", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decode(c.text), c.bytes);
    }
}

TEST(Base64, DecodingKeepsWithinTheOutputCapacity)
{
    char out[5];
    std::memset(out, '#', sizeof out);
    // Capacity 4 holds 3 bytes and the terminator; the rest is dropped.
    EXPECT_EQ(Base64Decode("YWJjZGVm", 4, out, true), 3u);
    EXPECT_EQ(std::string(out, 4), std::string("abc\0", 4));
    EXPECT_EQ(out[4], '#');
    EXPECT_EQ(Base64Decode("YWJj", 0, out, true), 0u);
}

TEST(Base64, AgreesWithTheBase64Tool)
{
    TempHome home;
    for (size_t size : {size_t(1), size_t(2), size_t(3), size_t(57), size_t(1000), size_t(4097)}) {
        SCOPED_TRACE(size);
        const std::string data = RandomBytes(size, uint32_t(size));
        WriteFileBytes(home.File("data.bin"), data);
        const std::string tool = RunCommand("base64 -w0 < " + home.File("data.bin"));
        EXPECT_EQ(Encode(data), tool);
        EXPECT_TRUE(Decode(tool) == data);

        WriteFileBytes(home.File("text.txt"), Encode(data));
        EXPECT_TRUE(RunCommand("base64 -d < " + home.File("text.txt")) == data);
    }
}
