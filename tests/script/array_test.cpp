// Packed indices, growth, copy-on-write and the error record of script arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "script/value.h"

namespace {

constexpr int32_t kNone = ARRAY_INDEX_NONE;

// Index(1, 13) is 32013 and Index(-1, 0) is -32000.
int32_t Index(int32_t row, int32_t column) { return row * ARRAY_ROW_STRIDE + column; }

ScriptValue Real(double d) {
    ScriptValue v;
    SetReal(v, d);
    return v;
}

// Four undefined variables whose contents are released when the scope ends. A value kept outside
// this block, such as a local string, has to be released by the test itself.
struct Values {
    // Values live in one stable block, as they do inside objects and instances.
    std::vector<ScriptValue> v = std::vector<ScriptValue>(4);
    Values() {
        for (auto& x : v) SetUndefined(x);
    }
    ~Values() {
        for (auto& x : v) ReleaseValue(x);
    }
    ScriptValue& operator[](size_t i) { return v[i]; }
};

// For elements known to be real, as the kind is not checked. The array is not const because
// reading can make the variable the owner of an ownerless array.
double ReadReal(ScriptValue& array, int32_t index) {
    ScriptValue out;
    SetUndefined(out);
    bool ok = ArrayGetValue(&out, &array, index);
    EXPECT_TRUE(ok) << index;
    double d = out.real;
    ReleaseValue(out);
    return d;
}

std::vector<std::string> g_errors;
void RecordError(const char* message) { g_errors.push_back(message); }

// Error messages and the index error record are globals, so each test starts with both emptied.
// The baseline is taken before the test makes any values.
class ScriptArray : public testing::Test {
protected:
    void SetUp() override {
        g_errors.clear();
        g_ValueErrorHandler = RecordError;
        g_ArrayError = {};
        baseline = MemoryManager::GetTotalMemory();
    }
    void TearDown() override {
        g_ValueErrorHandler = nullptr;
    }
    int64_t baseline = 0;
};

// Division truncates, so -1 gives row 0 and column -1, not row -1 and column 31999 as rounding
// down would. A negative index can therefore still name row 0, which matters for the write tests
// below.
TEST_F(ScriptArray, PackedIndexSplitsTowardZero) {
    struct Case {
        int32_t index, row, column;
    } cases[] = {{0, 0, 0}, {31999, 0, 31999}, {32000, 1, 0}, {64001, 2, 1}, {-1, 0, -1}, {-32001, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ArrayIndexRow(c.index), c.row) << c.index;
        EXPECT_EQ(ArrayIndexColumn(c.index), c.column) << c.index;
    }
}

TEST_F(ScriptArray, CopyThenWriteSeparatesTheWriterOnly) {
    Values v;
    ScriptValue& a = v[0];
    ScriptValue& b = v[1];
    for (int i = 0; i < 3; ++i) {
        ScriptValue x = Real(i + 1);
        AssignValue(&a, &x, i);
    }
    AssignValue(&b, &a, kNone);
    EXPECT_EQ(a.arr, b.arr);
    EXPECT_EQ(a.arr->refCount, 2);
    ScriptValue nine = Real(9);
    // The first write made a the owner, so b, a non-owner of an array with two references, must
    // copy before writing. That leaves each array with one reference.
    AssignValue(&b, &nine, 0);
    ASSERT_NE(a.arr, b.arr);
    EXPECT_EQ(ReadReal(a, 0), 1);
    EXPECT_EQ(ReadReal(b, 0), 9);
    EXPECT_EQ(ReadReal(b, 2), 3);
    EXPECT_EQ(a.arr->refCount, 1);
    EXPECT_EQ(b.arr->owner, &b);
}

TEST_F(ScriptArray, OwnerGrowsInPlaceWithZeroFilledGap) {
    Values v;
    ScriptValue& a = v[0];
    ScriptValue one = Real(1), two = Real(2);
    AssignValue(&a, &one, 0);
    RefCountedArray* holder = a.arr;
    // The row goes from length 1 to 6 while the holder stays the same, because a owns it. Items 1
    // to 4 were never written and must be real 0.
    AssignValue(&a, &two, 5);
    EXPECT_EQ(a.arr, holder);
    ASSERT_EQ(a.arr->rows[0].length, 6);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(a.arr->rows[0].items[i].kind, VALUE_REAL);
        EXPECT_EQ(ReadReal(a, i), 0);
    }
    EXPECT_EQ(ReadReal(a, 5), 2);
}

// A row filled from column 0 upward keeps every value, moves its block only a few times (not
// once per write), and items skipped over read as real 0.
TEST_F(ScriptArray, FillingARowUpwardMovesItsBlockRarely) {
    Values v;
    std::vector<ScriptValue*> blocks;
    for (int32_t i = 0; i < ARRAY_ROW_STRIDE; ++i) {
        ScriptValue x = Real(i);
        AssignValue(&v[0], &x, i);
        // Notes an address only when it differs from the last one, so the size of the list is the
        // number of moves plus one.
        if (blocks.empty() || blocks.back() != v[0].arr->rows[0].items) blocks.push_back(v[0].arr->rows[0].items);
    }
    // Doubling from one item reaches 32000 in about 15 moves, whereas moving on every write would
    // give thousands of entries. The bound leaves room for slower geometric growth.
    EXPECT_LT(blocks.size(), 40u);
    ASSERT_EQ(v[0].arr->rows[0].length, ARRAY_ROW_STRIDE);
    for (int32_t i = 0; i < ARRAY_ROW_STRIDE; i += 997) EXPECT_EQ(ReadReal(v[0], i), i);
    EXPECT_EQ(ReadReal(v[0], ARRAY_ROW_STRIDE - 1), ARRAY_ROW_STRIDE - 1);

    for (int32_t i = 0; i < 10; ++i) {
        ScriptValue x = Real(5);
        AssignValue(&v[1], &x, Index(1, i));
    }
    ScriptValue x = Real(9);
    // Columns 0 to 9 are filled, so this write skips 10 to 12 and makes the length 13 + 1 = 14.
    // The skipped items must read as 0 even if the block already had room for them.
    AssignValue(&v[1], &x, Index(1, 13));
    ASSERT_EQ(v[1].arr->rows[1].length, 14);
    for (int32_t i = 10; i < 13; ++i) EXPECT_EQ(ReadReal(v[1], Index(1, i)), 0);
    EXPECT_EQ(ReadReal(v[1], Index(1, 13)), 9);
}

TEST_F(ScriptArray, RowsGrowExactlyToTheWrittenIndex) {
    Values v;
    ScriptValue x = Real(7);
    // Row 5 needs six rows; the five before it stay empty and have no block until something is
    // written to them.
    AssignValue(&v[0], &x, Index(5, 0));
    ASSERT_EQ(v[0].arr->rowCount, 6);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(v[0].arr->rows[r].length, 0);
        EXPECT_EQ(v[0].arr->rows[r].items, nullptr);
    }
    EXPECT_EQ(v[0].arr->rows[5].length, 1);
    AssignValue(&v[0], &x, 32000);   // row 1, column 0
    EXPECT_EQ(v[0].arr->rows[1].length, 1);
    EXPECT_EQ(ReadReal(v[0], Index(1, 0)), 7);
}

TEST_F(ScriptArray, OutOfRangeReadsFillTheErrorRecord) {
    Values v;
    ScriptValue x = Real(1);
    AssignValue(&v[0], &x, Index(0, 2));   // row 0 of length 3
    struct Case {
        int32_t index, row, column, rowCount, rowLength;
    } cases[] = {
        {-1, 0, -1, 1, 3},                  // a[-1]
        {Index(0, 3), 0, 3, 1, 3},          // past the row
        {Index(1, 0), 1, 0, 1, -1},         // a row that does not exist
        {Index(-1, 0), -1, 0, 1, -1},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so values left by the previous one cannot satisfy the checks.
        g_ArrayError = {};
        ScriptValue out;
        // Starts as a string to show that a failed read replaces the old content with real 0.
        SetValueString(&out, "old");
        EXPECT_FALSE(ArrayGetValue(&out, &v[0], c.index)) << c.index;
        EXPECT_EQ(out.kind, VALUE_REAL);
        EXPECT_EQ(out.real, 0);
        EXPECT_EQ(g_ArrayError.indexError, 1);
        EXPECT_EQ(g_ArrayError.row, c.row);
        EXPECT_EQ(g_ArrayError.column, c.column);
        EXPECT_EQ(g_ArrayError.rowCount, c.rowCount);
        // A rowLength of -1 means the row does not exist, which differs from 0 for an empty row.
        EXPECT_EQ(g_ArrayError.rowLength, c.rowLength);
    }
    // An array value without a holder reads as empty.
    ScriptValue empty{};
    empty.kind = VALUE_ARRAY;
    ScriptValue out = Real(5);
    EXPECT_FALSE(ArrayGetValue(&out, &empty, 0));
    EXPECT_EQ(g_ArrayError.rowCount, 0);
    EXPECT_EQ(g_ArrayError.rowLength, -1);
}

TEST_F(ScriptArray, NegativeWritesStoreNothing) {
    Values v;
    ScriptValue s;
    SetValueString(&s, "kept out");
    // Every index whose row unpacks negative (its column is then 0 or negative).
    for (int32_t index : {-32000, -32005, -64003, INT32_MIN + 1}) {
        // For example, -64003 unpacks to row -2, column -3. The variable still becomes an array,
        // but one with no rows.
        g_ArrayError = {};
        AssignValue(&v[0], &s, index);
        EXPECT_EQ(g_ArrayError.indexError, 1);
        EXPECT_EQ(g_ArrayError.rowLength, -1);
        EXPECT_EQ(v[0].arr->rowCount, 0);
    }
    g_ArrayError = {};
    AssignValue(&v[0], &s, -5);   // row 0, column -5: the row is made, nothing stored
    EXPECT_EQ(g_ArrayError.indexError, 1);
    EXPECT_EQ(g_ArrayError.rowLength, 0);
    EXPECT_EQ(v[0].arr->rowCount, 1);
    EXPECT_EQ(v[0].arr->rows[0].length, 0);
    // Still one reference: none of the rejected writes kept hold of the string.
    EXPECT_EQ(s.str->refCount, 1);
    ReleaseValue(s);
}

TEST_F(ScriptArray, IndexWriteTurnsAStringVariableIntoAnArray) {
    Values v;
    SetValueString(&v[0], "text");
    ScriptValue x = Real(4);
    AssignValue(&v[0], &x, 0);
    ASSERT_EQ(ValueKind(v[0]), VALUE_ARRAY);
    EXPECT_EQ(v[0].arr->rowCount, 1);
    EXPECT_EQ(v[0].arr->rows[0].length, 1);
    EXPECT_EQ(v[0].arr->owner, &v[0]);
}

TEST_F(ScriptArray, NestedArraysAreSharedNotCopied) {
    Values v;
    ScriptValue& inner = v[0];
    ScriptValue& outer = v[1];
    ScriptValue& copy = v[2];
    ScriptValue x = Real(1);
    AssignValue(&inner, &x, 0);
    AssignValue(&outer, &inner, 0);
    // One reference from the variable and one from the outer element. Copying outer adds none, as
    // both variables then share the outer holder; the write to copy clones the outer row, and the
    // cloned element brings the count to 3.
    EXPECT_EQ(inner.arr->refCount, 2);
    AssignValue(&copy, &outer, kNone);
    ScriptValue y = Real(2);
    AssignValue(&copy, &y, 1);   // copy-on-write of the outer array
    ASSERT_NE(copy.arr, outer.arr);
    EXPECT_EQ(copy.arr->rows[0].items[0].arr, inner.arr);
    EXPECT_EQ(inner.arr->refCount, 3);
}

TEST_F(ScriptArray, ElementOfItsOwnArrayCanBeStoredWhileTheRowGrows) {
    Values v;
    SetValueString(&v[1], "first");
    AssignValue(&v[0], &v[1], 0);
    // Leaves the element as the string's only holder, so the count of 2 below comes from the two
    // elements alone.
    ReleaseValue(v[1]);
    // The source lives in the row that the write reallocates.
    ScriptValue* first = &v[0].arr->rows[0].items[0];
    // The row grows from 1 to 101 items, so the source value must be secured before its old block
    // goes. The pointer first must not be used after this call.
    AssignValue(&v[0], first, 100);
    EXPECT_STREQ(v[0].arr->rows[0].items[100].str->text, "first");
    EXPECT_EQ(v[0].arr->rows[0].items[0].str->refCount, 2);
    // a = a[0]: the element outlives the array it came from.
    ScriptValue* element = &v[0].arr->rows[0].items[0];
    // Target and source are the same variable, so the element must be taken before the array is
    // let go. Both elements disappear with the array, leaving the count at 1.
    ArrayGetValue(&v[0], &v[0], 0);
    EXPECT_EQ(ValueKind(v[0]), VALUE_STRING);
    (void)element;
    EXPECT_STREQ(v[0].str->text, "first");
    EXPECT_EQ(v[0].str->refCount, 1);
}

TEST_F(ScriptArray, NestedOwnerFollowsItsElementWhenTheRowMoves) {
    Values v;
    ScriptValue x = Real(1);
    AssignValue(&v[1], &x, 0);
    ScriptValue* inner = &v[1];
    AssignValue(&v[0], inner, 0);
    ReleaseValue(v[1]);   // the element is now the inner array's only reference
    RefCountedArray* innerHolder = v[0].arr->rows[0].items[0].arr;
    ScriptValue scratch;
    SetUndefined(scratch);
    // Releasing v[1] left the inner array ownerless; this read goes through the element, whose
    // address becomes the owner.
    ArrayGetValue(&scratch, &v[0].arr->rows[0].items[0], 0);   // element becomes the owner
    ASSERT_EQ(innerHolder->owner, &v[0].arr->rows[0].items[0]);
    ScriptValue y = Real(2);
    AssignValue(&v[0], &y, 500);   // row 0 moves
    // The owner is a stored address, so moving the row has to update it. The element's address is
    // fetched again here because the old one belongs to the previous block.
    EXPECT_EQ(innerHolder->owner, &v[0].arr->rows[0].items[0]);
    ReleaseValue(scratch);
}

TEST_F(ScriptArray, ReadingANonArrayWithAnIndexReportsAndCopies) {
    Values v;
    SetValueString(&v[0], "plain");
    // The index is reported but then ignored: the whole string is copied and the read counts as
    // successful. Reading with kNone adds no message.
    EXPECT_TRUE(ArrayGetValue(&v[1], &v[0], 3));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "trying to index a variable which is not an array");
    EXPECT_STREQ(v[1].str->text, "plain");
    EXPECT_TRUE(ArrayGetValue(&v[2], &v[0], kNone));
    EXPECT_EQ(g_errors.size(), 1u);
}

TEST_F(ScriptArray, ElementAccessForBuiltIns) {
    Values v;
    ScriptValue unset{};
    unset.kind = VALUE_UNSET;
    EXPECT_EQ(ArrayElementAt(&unset, 0), nullptr);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "ARRAY argument is unset");

    // The older getters read element [0][0] of an empty array and make it.
    ScriptValue* e = ArrayElementForWrite(&v[0], 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, VALUE_REAL);
    EXPECT_EQ(ArrayElementAt(&v[0], 0), e);
    EXPECT_EQ(ArrayElementAt(&v[0], 1), nullptr);
    EXPECT_EQ(ArrayElementForWrite(&v[0], -1), nullptr);

    // A shared array that the writer does not own is copied first.
    AssignValue(&v[1], &v[0], kNone);
    ScriptValue* f = ArrayElementForWrite(&v[1], 0);
    EXPECT_NE(v[1].arr, v[0].arr);
    EXPECT_EQ(f, &v[1].arr->rows[0].items[0]);
}

TEST_F(ScriptArray, EverythingIsFreedWithTheLastReference) {
    {
        Values v;
        SetValueString(&v[1], "shared");
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) AssignValue(&v[0], &v[1], Index(r, c));
        AssignValue(&v[2], &v[0], kNone);
        AssignValue(&v[3], &v[0], Index(1, 1));   // an array that holds an array
        // The variable itself plus 3 * 4 elements makes 13. The copies in v[2] and v[3] refer to
        // the array, not to its strings, so they add nothing.
        EXPECT_EQ(v[1].str->refCount, 13);
    }
    EXPECT_EQ(MemoryManager::GetTotalMemory(), baseline);
}

} // namespace
