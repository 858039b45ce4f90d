// The UTF-16 form kept with a string holder: its code units, made once and shared by every copy
// of the value, freed with the holder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "script/string_units.h"
#include "script/value.h"

namespace {

std::vector<uint32_t> UnitsOf(const UnitView& view)
{
    std::vector<uint32_t> units;
    for (int32_t i = 0; i < view.count; ++i)
        units.push_back(view.At(i));
    return units;
}

TEST(StringUnits, CountAndReadCodeUnitsAsTheStringMethodsDo)
{
    const struct {
        const char* text;
        std::vector<uint32_t> units;
        bool ascii;
    } rows[] = {
        {"", {}, true},
        {"ab", {'a', 'b'}, true},
        {"a\xC3\xA9", {'a', 0xE9}, false},
        {"\xE2\x82\xAC", {0x20AC}, false},
        {"\xF0\x9F\x98\x80" "b", {0xD83D, 0xDE00, 'b'}, false},
        // A lone surrogate's three-byte form is a unit of its own.
        {"\xED\xA0\xBD", {0xD83D}, false},
        // A sequence cut short by the end, and an overlong zero, end the text.
        {"ab\xF0\x9F", {'a', 'b'}, false},
        {"a\xC0\x80" "b", {'a'}, false},
        // Continuation bits are not checked.
        {"\xC3" "A", {0xC1}, false},
    };
    for (const auto& row : rows) {
        ScriptValue v;
        InitValueString(&v, row.text);
        const UnitView view = String_Units(&v);
        EXPECT_EQ(UnitsOf(view), row.units) << row.text;
        EXPECT_EQ(view.units == nullptr, row.ascii) << row.text;
        ReleaseValue(v);
    }
    ScriptValue none;
    none.str = nullptr;
    none.flags = 0;
    none.kind = VALUE_STRING;
    EXPECT_EQ(String_Units(&none).count, 0);
}

TEST(StringUnits, AreMadeOnceSharedByCopiesAndFreedWithTheHolder)
{
    const int64_t blocks = MemoryManager::GetBlockCount();
    ScriptValue a, b;
    InitValueString(&a, "x\xF0\x9F\x98\x80");
    CopyValue(b, a);
    const UnitView first = String_Units(&a);
    const UnitView again = String_Units(&b);
    EXPECT_EQ(first.units, again.units);
    EXPECT_EQ(again.count, 3);
    ReleaseValue(a);
    EXPECT_EQ(String_Units(&b).At(2), 0xDE00u);
    ReleaseValue(b);
    EXPECT_EQ(MemoryManager::GetBlockCount(), blocks);
}

} // namespace
