// '#' line breaks, radix conversion and trimmed copies.
#include "core/memory/memory.h"
#include "core/text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

TEST(Text, HashNewlines)
{
    struct Case { const char* in; const char* out; int count; };
    // The count is of characters in the result, not bytes: the text with \xc3\xa9 between two '#'
    // gives 3 from four bytes. A backslash directly before a '#' is dropped and keeps that '#'.
    const Case cases[] = {
        {"a#b", "a\rb", 3},
        {"a\\#b", "a#b", 3},
        {"\\##", "#\r", 2},
        {"\\\\#", "\\#", 2},
        {"#\xc3\xa9#", "\r\xc3\xa9\r", 3},
        {"", "", 0},
        {"ok\xe2\x82", "ok", 2}, // a sequence cut short ends the text; nothing grows
    };
    Version2Game = false;
    for (const Case& c : cases) {
        std::vector<char> text(c.in, c.in + std::strlen(c.in) + 1); // exact size
        EXPECT_EQ(ConvertHashNewlines(text.data()), c.count) << c.in;
        EXPECT_STREQ(text.data(), c.out) << c.in;
    }
    EXPECT_EQ(ConvertHashNewlines(nullptr), 0);

    // With the flag set the '#' stays and the characters are still counted. The flag is global, so
    // it goes back to false for later tests.
    Version2Game = true;
    char kept[] = "a#b\xc3\xa9";
    EXPECT_EQ(ConvertHashNewlines(kept), 4);
    EXPECT_STREQ(kept, "a#b\xc3\xa9");
    Version2Game = false;
}

TEST(Text, Itoa)
{
    struct Case { int value; int radix; const char* text; };
    const Case cases[] = {
        {-255, 16, "-ff"}, {0, 10, "0"}, {35, 36, "z"}, {5, 2, "101"},
        {INT_MIN, 10, "-2147483648"}, {INT_MIN, 2, "-10000000000000000000000000000000"},
        {INT_MAX, 36, "zik0zj"}, {12, 37, ""}, {12, 1, ""},
    };
    for (const Case& c : cases) {
        // The longest result is INT_MIN in radix 2: a sign, 32 digits and the terminator make 34
        // bytes.
        char buffer[34];
        EXPECT_STREQ(itoa(c.value, buffer, c.radix), c.text) << c.value << " r" << c.radix;
    }
}

TEST(Text, SetTrimmedString)
{
    char* s = nullptr;
    SetTrimmedString(&s, "  x  ");
    EXPECT_STREQ(s, "x");
    // The byte 0x01 is trimmed like a blank, and a text of blanks alone becomes an empty string,
    // not null.
    SetTrimmedString(&s, "\t\r\n \x01");
    EXPECT_STREQ(s, "");
    // Bytes of 0x80 and above are text, not blanks.
    SetTrimmedString(&s, " \xc3\xa9t\xc3\xa9\n");
    EXPECT_STREQ(s, "\xc3\xa9t\xc3\xa9");
    SetTrimmedString(&s, nullptr);
    EXPECT_EQ(s, nullptr);
}
