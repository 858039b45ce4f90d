// The UTF-16 form kept with a string holder: its count kept in the holder, its code units made
// once for a text read by position and shared by every copy of the value, freed with the holder,
// the table they are kept in following them down as they go.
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

// The table the forms are kept in is made with the first form, for the rest of the run.
void MakeTheTable()
{
    ScriptValue v;
    InitValueString(&v, "\xC3\xA9");
    EXPECT_EQ(String_Units(&v).count, 1);
    ReleaseValue(v);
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
    MakeTheTable();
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

// A text's length (or a method looked up on it) keeps its count alone: the units come with the
// first read by position, in its place, and go with the holder.
TEST(StringUnits, ACountIsKeptAloneUntilAReadByPosition)
{
    MakeTheTable();
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "\xC3\xA9";
    const int64_t held = MemoryManager::GetTotalMemory();
    ScriptValue v;
    InitValueString(&v, text.c_str());
    const int64_t made = MemoryManager::GetTotalMemory();
    EXPECT_EQ(String_UnitCount(&v), 1000);
    EXPECT_LT(MemoryManager::GetTotalMemory() - made, 100) << "no units for a count";
    const UnitView view = String_Units(&v);
    EXPECT_EQ(view.count, 1000);
    EXPECT_EQ(view.At(999), 0xE9u);
    EXPECT_GE(MemoryManager::GetTotalMemory() - made, 2000);
    EXPECT_EQ(String_UnitCount(&v), 1000);
    EXPECT_EQ(String_Units(&v).units, view.units) << "made once";
    ReleaseValue(v);
    EXPECT_EQ(MemoryManager::GetTotalMemory(), held);
}

// Many distinct texts asked their length: each is counted once and keeps its count in its own
// holder, ASCII or not, and nothing in the table; a text built-in's count beside it stays.
TEST(StringUnits, ACountLivesInTheHolderAndTheTableHoldsOnlyUnits)
{
    MakeTheTable();
    const int32_t forms = String_KeptForms();
    const int64_t blocks = MemoryManager::GetBlockCount();
    std::vector<ScriptValue> many(3000);
    for (size_t i = 0; i < many.size(); ++i) {
        const std::string text = (i % 2 ? "\xF0\x9F\x98\x80" : "ab") + std::to_string(i);
        InitValueString(&many[i], text.c_str());
        if (i % 3 == 0)
            many[i].str->walk = uint64_t(1) << 63 | 7;   // as if the text built-ins had counted it
    }
    const int64_t made = MemoryManager::GetBlockCount();
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < many.size(); ++i)
            ASSERT_EQ(String_UnitCount(&many[i]), int32_t(2 + std::to_string(i).size())) << i;
    EXPECT_EQ(String_KeptForms(), forms);
    EXPECT_EQ(MemoryManager::GetBlockCount(), made) << "nothing beside the holders";
    for (size_t i = 0; i < many.size(); ++i) {
        EXPECT_EQ(many[i].str->walk & STRING_UNITS_KEPT, 0u) << i;
        if (i % 3 == 0)
            EXPECT_EQ(many[i].str->walk & ~STRING_UNITS_BITS, uint64_t(1) << 63 | 7) << i;
        // An ASCII text read by position needs no units either.
        const UnitView view = String_Units(&many[i]);
        EXPECT_EQ(view.units == nullptr, i % 2 == 0) << i;
        EXPECT_EQ(view.At(i % 2 ? 2 : 0), uint32_t(i % 2 ? std::to_string(i)[0] : 'a')) << i;
    }
    EXPECT_EQ(String_KeptForms(), forms + int32_t(many.size() / 2));
    for (ScriptValue& v : many)
        ReleaseValue(v);
    std::vector<ScriptValue>().swap(many);
    EXPECT_EQ(String_KeptForms(), forms);
    EXPECT_EQ(MemoryManager::GetBlockCount(), blocks);
}

// The table grows with the forms kept and shrinks as they go, however they go: in the order
// made, the other way, or every other one first; each shrink keeps every form left findable.
TEST(StringUnits, TheTableShrinksAsFormsAreFreed)
{
    MakeTheTable();
    const int32_t least = String_KeptFormsCapacity();
    const int32_t forms = String_KeptForms();
    for (int order = 0; order < 3; ++order) {
        std::vector<ScriptValue> many(20000);
        for (size_t i = 0; i < many.size(); ++i) {
            InitValueString(&many[i], ("\xC3\xA9" + std::to_string(i)).c_str());
            String_Units(&many[i]);
        }
        EXPECT_GE(String_KeptFormsCapacity(), 32768);
        std::vector<size_t> freed;
        for (size_t i = 0; i < many.size(); ++i)
            freed.push_back(order == 0   ? i
                            : order == 1 ? many.size() - 1 - i
                                         : (i * 2) % many.size() + (i * 2 >= many.size() ? 1 : 0));
        int32_t capacity = String_KeptFormsCapacity();
        for (size_t k = 0; k < freed.size(); ++k) {
            ReleaseValue(many[freed[k]]);
            many[freed[k]].str = nullptr;
            const int32_t kept = String_KeptForms() - forms;
            // Never less than an eighth full, once past the least.
            ASSERT_TRUE(String_KeptFormsCapacity() == least || kept * 8 >= String_KeptFormsCapacity())
                << order << " " << k;
            if (String_KeptFormsCapacity() == capacity)
                continue;
            capacity = String_KeptFormsCapacity();
            for (size_t i = 0; i < many.size(); ++i)
                if (many[i].str != nullptr)
                    ASSERT_EQ(String_Units(&many[i]).At(1), uint32_t(std::to_string(i)[0])) << order << " " << i;
        }
        EXPECT_EQ(String_KeptForms(), forms);
        EXPECT_EQ(String_KeptFormsCapacity(), least);
    }
}

// Holders made where others were released read their own texts' forms, never one kept for a
// holder that went before at that address; many holders keep theirs side by side, each found
// again whatever the order, and a holder whose text was counted by the text built-ins first
// keeps both.
TEST(StringUnits, EachHolderFindsItsOwnFormAmongManyAndAtAReusedAddress)
{
    MakeTheTable();
    const int64_t blocks = MemoryManager::GetBlockCount();
    for (int i = 0; i < 200; ++i) {
        ScriptValue v;
        const std::string text = std::string(size_t(i % 7), '\xC3') + "x" + std::to_string(i);
        InitValueString(&v, text.c_str());
        bool ascii = false;
        EXPECT_EQ(String_Units(&v).count, Utf16_Count(text.c_str(), &ascii)) << i;
        ReleaseValue(v);
    }
    std::vector<ScriptValue> many(3000);
    for (size_t i = 0; i < many.size(); ++i) {
        InitValueString(&many[i], ("\xE2\x82\xAC" + std::to_string(i)).c_str());
        many[i].str->walk = uint64_t(1) << 63 | 7;   // as if the text built-ins had counted it
        String_Units(&many[i]);
    }
    for (size_t i = many.size(); i-- > 0;) {
        const UnitView view = String_Units(&many[i]);
        ASSERT_EQ(view.count, int32_t(1 + std::to_string(i).size())) << i;
        EXPECT_EQ(view.At(0), 0x20ACu) << i;
        EXPECT_EQ(many[i].str->walk & ~STRING_UNITS_BITS, uint64_t(1) << 63 | 7) << i;
    }
    for (size_t i = 0; i < many.size(); i += 2)
        ReleaseValue(many[i]);
    for (size_t i = 1; i < many.size(); i += 2)
        EXPECT_EQ(String_Units(&many[i]).At(1), uint32_t(std::to_string(i)[0])) << i;
    for (ScriptValue& v : many)
        ReleaseValue(v);
    std::vector<ScriptValue>().swap(many);
    EXPECT_EQ(MemoryManager::GetBlockCount(), blocks);
}

} // namespace
