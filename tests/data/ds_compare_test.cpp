// The one comparison of values inside structures: a table of kind pairs, the tolerance, and
// the precision setter.
#include <cmath>

#include "data/ds_value.h"
#include "script/object_base.h"
#include "ds_support.h"

namespace {

// The value passes through uint32_t, so INT32_MIN is handed over as 0x80000000. The rows pairing
// it with INT32_MAX pass only if the comparison reads those 32 bits as signed.
Val Int32(int32_t i) { return Val::Kind(VALUE_INT32, uint32_t(i)); }
Val Int64(int64_t i) { return Val::Kind(VALUE_INT64, i); }
// Only the kind changes after construction; the payload stays the double 1.0 or 0.0, which is how
// a bool carries its value here.
Val Bool(bool b)
{
    Val v(b ? 1.0 : 0.0);
    v.v.kind = VALUE_BOOL;
    return v;
}
Val Undefined() { return Val::Kind(VALUE_UNDEFINED); }

TEST(DsCompare, KindPairs)
{
    // The precision is shared state, so it is set here rather than taken from whatever test ran
    // before.
    Ds_SetPrecision(1e-08);
    const Val nullText = [] {
        Val v("");
        // The text of "" is released before the slot is overwritten with a null string, otherwise
        // nothing would be left to release it by.
        ReleaseValue(v.v);
        InitValueString(&v.v, nullptr);
        return v;
    }();
    const Val nan(std::nan(""));
    const Val array = [] {
        Val v;
        v.v.kind = VALUE_ARRAY;
        v.v.arr = CreateArray(&v.v);
        return v;
    }();
    const Val otherArray = [] {
        Val v;
        v.v.kind = VALUE_ARRAY;
        v.v.arr = CreateArray(&v.v);
        return v;
    }();
    // Values naming two objects (neither an instance its room let go, so each stands for itself)
    // and one naming none.
    QNObjectBase first(0, VALUE_UNSET), second(0, VALUE_UNSET);
    // The value holds a bare address, so both objects must outlive the table.
    const Val object = Val::Kind(VALUE_OBJECT, int64_t(reinterpret_cast<intptr_t>(&first)));
    const Val otherObject = Val::Kind(VALUE_OBJECT, int64_t(reinterpret_cast<intptr_t>(&second)));
    const Val noObject = Val::Kind(VALUE_OBJECT);
    struct Case {
        Val a, b;
        int expected;
    };
    // An answer of 1 in both orders means unequal but unordered, as for NaN against 1.0 or two
    // different arrays. Int64(5) equals 5.9 because the fraction does not count beside an integer.
    // "\xC3" follows "a" because bytes compare unsigned, 195 against 97.
    const Case cases[] = {
        {0.1 + 0.2, 0.3, 0},
        {-0.0, 0.0, 0},
        {nan, nan, 1},
        {nan, 1.0, 1},
        {1.0, nan, 1},
        {Int64(5), 5.9, 0},
        {Int64(5), 5.000000001, 0},
        {5.9, Int64(6), -1},
        {Int32(16777217), 16777216.0, 0},
        {3.0, "3", -1},
        {"3", 3.0, 1},
        {nullText, "", 0},
        {"", nullText, 0},
        {nullText, "a", 1},
        {"a", nullText, 1},
        {"ab", "abc", -1},
        {"\xC3", "a", 1},
        {Undefined(), Undefined(), 0},
        {Undefined(), 1.0, 1},
        {1.0, Undefined(), -1},
        {Int32(INT32_MIN), Int32(INT32_MAX), -1},
        {Int32(INT32_MAX), Int32(INT32_MIN), 1},
        {Int64(1), Int32(1), 0},
        {Int32(2), Bool(true), 1},
        {Bool(true), 1.0, 0},
        {array, otherArray, 1},
        {otherArray, array, 1},
        {array, array, 0},
        {object, object, 0},
        {object, otherObject, 1},
        {otherObject, object, 1},
        {noObject, noObject, 1},
        {object, 100001.0, 1},
        {100001.0, object, -1},
        {object, array, 1},
        {"x", Undefined(), 1},
        {Undefined(), "x", 1},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(CompareValues(&c.a.v, &c.b.v, DsPrecision), c.expected) << "case " << i++;
}

TEST(DsCompare, PrecisionIsAbsoluteAndZeroMeansExact)
{
    // The gap of 1e-12 is far below the usual 1e-08 yet still representable in a double, so only a
    // zero tolerance tells the two apart.
    Val a(1.0), b(1.0 + 1e-12);
    Ds_SetPrecision(0);
    EXPECT_EQ(CompareValues(&a.v, &b.v, DsPrecision), -1);
    // A negative setting is stored as its absolute value; at 0.5 the gap of 0.4 between 1.0 and
    // 1.4 counts as equal.
    Ds_SetPrecision(-0.5);
    EXPECT_EQ(DsPrecision, 0.5);
    Val c(1.4);
    EXPECT_EQ(CompareValues(&a.v, &c.v, DsPrecision), 0);
    // Puts back the value the other tests work with.
    Ds_SetPrecision(1e-08);
}

}  // namespace
