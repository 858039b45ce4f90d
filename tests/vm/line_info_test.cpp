// Line information: finding a bytecode offset's entry, line numbers with and without "#line"
// directives, and source line texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "vm/code/code.h"
#include "vm/code/line_info.h"

namespace {

std::vector<uint8_t> Table(const std::vector<std::pair<int32_t, int32_t>>& entries)
{
    std::vector<uint8_t> bytes(entries.size() * 8);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(&bytes[i * 8], &entries[i].first, 4);
        std::memcpy(&bytes[i * 8 + 4], &entries[i].second, 4);
    }
    return bytes;
}

// Byte offset of the start of the line holding at.
size_t LineStart(const char* source, const char* at)
{
    while (at > source && at[-1] != '\n')
        --at;
    return size_t(at - source);
}

// An entry for a character position.
std::vector<uint8_t> At(int32_t position)
{
    return Table({{0, position}});
}

TEST(LineInfo, EntriesAreFoundByOffset)
{
    const std::vector<uint8_t> bytes = Table({{8, 0}, {20, 5}, {40, 9}});
    VMBuffer table(bytes.data(), int32_t(bytes.size()), 0, 0, false);
    EXPECT_EQ(Code_FindLineEntry(&table, 4), nullptr);           // before the first entry
    EXPECT_EQ(Code_FindLineEntry(&table, 8), bytes.data());
    EXPECT_EQ(Code_FindLineEntry(&table, 39), bytes.data() + 8);
    EXPECT_EQ(Code_FindLineEntry(&table, 4000), bytes.data() + 16);  // past the last
    VMBuffer shortTable(bytes.data(), 4, 0, 0, false);
    EXPECT_EQ(Code_FindLineEntry(&shortTable, 8), nullptr);
    EXPECT_EQ(Code_FindLineEntry(nullptr, 8), nullptr);
}

TEST(LineInfo, LineNumbersCountFromTheStartOrFromADirective)
{
    struct Case {
        const char* source;
        char at;             // the entry points at the last occurrence of this character
        int32_t line;
        const char* name;    // from a directive, or null
    };
    const Case cases[] = {
        {"a\nb\nc", 'c', 3, nullptr},
        {"a\n#line scr 20\nb\nc", 'c', 21, "scr"},
        {"a\n#line scr 20\nb\nc", 'b', 20, "scr"},
        {"#line first 50\nx\ny", 'y', 3, nullptr},   // a directive on the first line is no directive
        {"a\n#line bsl_Object_o_Step_0 7\r\nb", 'b', 7, "bsl_Object_o_Step_0"},
        {"\xC3\xA9\xC3\xA9\nb\nc", 'c', 3, nullptr},   // positions count characters, not bytes
        {"only", 'y', 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const char* found = std::strrchr(c.source, c.at);
        // The character position of the text: its bytes minus the continuation bytes before it.
        int32_t position = 0;
        for (const char* p = c.source; p < found; ++p)
            if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
                ++position;
        const std::vector<uint8_t> entry = At(position);
        char* name = nullptr;
        EXPECT_EQ(Code_GetLineNumber(entry.data(), c.source, &name), c.line);
        if (c.name)
            EXPECT_STREQ(name, c.name);
        else
            EXPECT_EQ(name, nullptr);
        MemoryManager::Free(name);
        const size_t start = LineStart(c.source, found);
        const size_t end = size_t(found - c.source) + std::strcspn(found, "\n");
        EXPECT_EQ(std::string(Code_GetSourceLineText(entry.data(), c.source)),
                  std::string(c.source + start, c.source + end));
    }
}

TEST(LineInfo, MissingAndOutOfRangePositions)
{
    EXPECT_EQ(Code_GetLineNumber(nullptr, "a", nullptr), -1);
    EXPECT_STREQ(Code_GetSourceLineText(nullptr, "a"), "<unknown source line>");
    const std::vector<uint8_t> negative = At(-1);
    EXPECT_EQ(Code_GetLineNumber(negative.data(), "a\nb", nullptr), -1);
    // A position past the end stands for the last character.
    const std::vector<uint8_t> past = At(100);
    EXPECT_EQ(Code_GetLineNumber(past.data(), "a\nb\nc", nullptr), 3);
    EXPECT_STREQ(Code_GetSourceLineText(past.data(), "a\nb\nlast"), "last");
    EXPECT_EQ(Code_GetLineNumber(past.data(), "", nullptr), -1);
}

TEST(LineInfo, LongLinesAreCutWithoutSplittingCharacters)
{
    const std::string ascii(300, 'x');
    const std::vector<uint8_t> entry = At(0);
    EXPECT_EQ(std::string(Code_GetSourceLineText(entry.data(), ascii.c_str())), std::string(255, 'x'));
    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += "\xE2\x82\xAC";   // three bytes each
    EXPECT_EQ(std::string(Code_GetSourceLineText(entry.data(), wide.c_str())), wide.substr(0, 255));
    std::string odd = "xy";
    for (int i = 0; i < 200; ++i)
        odd += "\xC3\xA9";   // two bytes each after two ASCII bytes: the 255th byte would split one
    EXPECT_EQ(std::string(Code_GetSourceLineText(entry.data(), odd.c_str())), odd.substr(0, 254));
}

} // namespace
