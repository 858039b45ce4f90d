// UTF-8 helpers: decoding (four-byte characters, malformed ones and texts cut short),
// encoding, counting, comparing, searching.
#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(Utf8, DecodeAndEncodeRoundTrip)
{
    struct Case { unsigned int cp; const char* bytes; };
    const Case cases[] = {
        {'A', "A"}, {0x7F, "\x7f"}, {0x80, "\xc2\x80"}, {0xE9, "\xc3\xa9"}, {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"}, {0x20AC, "\xe2\x82\xac"}, {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"}, {0x1F600, "\xf0\x9f\x98\x80"}, {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (const Case& c : cases) {
        char buffer[4] = {};
        char* w = buffer;
        UTF8_PutChar(&w, c.cp);
        EXPECT_EQ(std::string(buffer, size_t(w - buffer)), c.bytes) << c.cp;
        const char* r = c.bytes;
        EXPECT_EQ(UTF8_GetChar(&r), c.cp);
        EXPECT_EQ(r, c.bytes + std::strlen(c.bytes));
    }
    // Beyond U+10FFFF only the low 16 bits are written.
    char buffer[4] = {};
    char* w = buffer;
    UTF8_PutChar(&w, 0x110041);
    EXPECT_EQ(std::string(buffer, size_t(w - buffer)), "A");
    // A malformed four-byte lead (no fourth continuation byte, over-long, beyond U+10FFFF) is
    // read as a three-byte one.
    const struct {
        const char* text;
        uint32_t first;
        size_t size;
    } malformed[] = {{"\xf0\x9f\x98" "A", 0x07D8, 3}, {"\xf0\x8f\xbf\xbf", 0x3FF, 3}, {"\xf4\x90\x80\x80", 0x4400, 3}};
    for (const auto& m : malformed) {
        const char* r = m.text;
        EXPECT_EQ(UTF8_GetChar(&r), m.first) << m.text;
        EXPECT_EQ(size_t(r - m.text), m.size) << m.text;
    }
}

TEST(Utf8, TruncatedSequenceStopsAtTheTerminator)
{
    // Each text is copied into a buffer of exactly its size, so a read past the terminator is
    // caught by the address sanitizer.
    const char* cases[] = {"\xc3", "\xe2", "\xe2\x82", "\xf0\x9f", "\xf0"};
    for (const char* text : cases) {
        size_t n = std::strlen(text) + 1;
        std::vector<char> exact(text, text + n);
        const char* r = exact.data();
        EXPECT_EQ(UTF8_GetChar(&r), 0xFFFD);
        EXPECT_EQ(*r, '\0');
        EXPECT_EQ(UTF8_GetChar(&r), 0);
        EXPECT_EQ(UTF8_CompareN(exact.data(), "x", 5), 0xFFFD - 'x');
        EXPECT_EQ(UTF8_Find(exact.data(), "zz"), nullptr);
        EXPECT_EQ(UTF8_FindLastOf(exact.data(), '/', '/'), nullptr);
    }
}

TEST(Utf8, LengthAndCompare)
{
    EXPECT_EQ(UTF8_Length("a\xc3\xa9\xe2\x82\xac"), 3);
    EXPECT_EQ(UTF8_Length("a\xf0\x9f\x98\x80" "b"), 3);
    EXPECT_EQ(UTF8_Length(""), 0);

    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(UTF8_CompareN("ab", "ab", 10), 0);      // both end before n
    EXPECT_EQ(UTF8_CompareN("ab", "abc", 10), -'c');  // the terminator counts as 0
    EXPECT_EQ(UTF8_CompareN("\xe2\x82\xac", "\xc3\xa9", 1), 0x20AC - 0xE9);

    EXPECT_EQ(UTF8_CompareNoCase("Save/Game.DAT", "save/game.dat"), 0);
    EXPECT_NE(UTF8_CompareNoCase("save", "saves"), 0);
    EXPECT_NE(UTF8_CompareNoCase("\xc3\x89", "\xc3\xa9"), 0); // only ASCII letters fold
}

TEST(Utf8, FindAndFindLastOf)
{
    const char* text = "h\xc3\xa9llo w\xc3\xa9rld";
    EXPECT_EQ(UTF8_Find(text, "llo"), text + 3);
    const char* smiles = "a\xf0\x9f\x98\x80" "b\xf0\x9f\x98\x80";
    EXPECT_EQ(UTF8_Find(smiles, "\xf0\x9f\x98\x80"), smiles + 1);
    EXPECT_EQ(UTF8_Find(smiles, "\xf0\x9f\x98\x80" "b"), smiles + 1);
    EXPECT_EQ(UTF8_FindLastOf(smiles, 0x1F600, 0x1F600), smiles + 6);
    EXPECT_EQ(UTF8_Find(text, "w\xc3\xa9r"), text + 7);
    EXPECT_EQ(UTF8_Find(text, ""), text);
    EXPECT_EQ(UTF8_Find("", ""), nullptr);
    EXPECT_EQ(UTF8_Find(text, "world"), nullptr);
    EXPECT_EQ(UTF8_Find("ab", "abc"), nullptr);

    const char* path = "dir\\sub/f\xc3\xa9le.txt";
    EXPECT_EQ(UTF8_FindLastOf(path, '\\', '/'), path + 7);
    EXPECT_EQ(UTF8_FindLastOf(path, '.', '.'), path + 13);
    EXPECT_EQ(UTF8_FindLastOf(path, 0xE9, 0xE9), path + 9);
    EXPECT_EQ(UTF8_FindLastOf(path, 'd', 'd'), path);
    EXPECT_EQ(UTF8_FindLastOf(path, 'q', 'z'), nullptr);
}
