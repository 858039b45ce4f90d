// Array sort called from game code, at sizes where the quicksort's partitions go deeper than its
// limit and its heapsort fallback sorts part of the array: the order, the comparison calls, and
// how a sort ends when the comparison function throws or answers inconsistently.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "objects/js_runtime.h"
#include "script/variable_names.h"
#include "vm/links/runtime_link.h"
#include "vm/values/js_convert.h"
#include "world/objects/js_support.h"

namespace {

using Args = std::vector<ScriptValue>;

ScriptValue Hole()
{
    ScriptValue v;
    SetUnset(v);
    return v;
}

// The comparison functions of the sort rows, native so that they can count their calls.
int64_t s_compareCalls = 0;
int64_t s_throwAtCall = 0;   // the call that throws, 0 for none

void CompareNumbers(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (++s_compareCalls == s_throwAtCall) {
        JS_ThrowTypeError("comparison failed");
        return;
    }
    SetReal(*result, argc >= 2 ? JS_NumberOf(&args[0]) - JS_NumberOf(&args[1]) : 0.0);
}

// Claims every element is greater than every other, both ways round.
void CompareAlwaysGreater(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ++s_compareCalls;
    SetReal(*result, 1.0);
}

// global.arr.sort(ARGUMENTS) as a call leaving one value.
std::string SortCall(const std::string& pushArguments, int count)
{
    return pushArguments + "  push.v global.arr\n  push.v global.arr\n  push.v -9.sort\n  call.v " + std::to_string(count);
}

// Array sort called from game code inside a try block: code 0 sorts global.arr by global.cmp,
// code 1 without a function.
class JsSortTest : public JsTest {
protected:
    void SetUp() override
    {
        JsTest::SetUp();
        const std::string caught = "  push.s \"caught \"\n  conv.s.v";
        Load({JsCatchAround(SortCall("  push.v global.cmp\n", 1), caught), JsCatchAround(SortCall("", 0), caught)});
    }
    // Sorts the array with the function (null: sort()); the run's result.
    std::string Sort(const ScriptValue& array, ScriptRefNativeFn function)
    {
        ScriptValue arrayValue = array;
        g_VariableNames.globalObject->AddValue("arr", &arrayValue, 7);
        if (function) {
            ScriptValue compare = JsObject(JS_NewBuiltinFunction(function, 2, false));
            g_VariableNames.globalObject->AddValue("cmp", &compare, 7);
        }
        const JsOutcome outcome = Run(function ? 0 : 1);
        return outcome.thrown.empty() ? outcome.text : "!" + outcome.thrown;
    }
};

// Keys where the quicksort's partitions go deeper than its limit, so that its heapsort
// fallback sorts part of the array: equal keys, two values, and random keys with many ties; and
// how each sort ends: in order (by text without a function, by number with one), as some order
// of the same values, or with the function's exception caught and the array as it was. A
// comparison function is called at most a few n log2 n times, never n^2 / 2 (4.5 million here).
TEST_F(JsSortTest, StaysNLogNWithTiesAndEndsAsBeforeWhateverTheComparisonDoes)
{
    enum Ending { InOrder, SameValues, Thrown };
    const struct {
        const char* name;
        double (*key)(int i, uint32_t random);
        ScriptRefNativeFn function;   // null: sort()
        int64_t throwAt;
        Ending ending;
    } rows[] = {
        {"equal keys, sort()", [](int, uint32_t) { return 7.0; }, nullptr, 0, InOrder},
        {"two values, sort()", [](int, uint32_t r) { return double(r % 2); }, nullptr, 0, InOrder},
        {"random keys, sort()", [](int, uint32_t r) { return double(r % 16); }, nullptr, 0, InOrder},
        {"equal keys, sort(cmp)", [](int, uint32_t) { return 7.0; }, CompareNumbers, 0, InOrder},
        {"two values, sort(cmp)", [](int, uint32_t r) { return double(r % 2); }, CompareNumbers, 0, InOrder},
        {"random keys, sort(cmp)", [](int, uint32_t r) { return double(r % 16); }, CompareNumbers, 0, InOrder},
        {"inconsistent comparison", [](int i, uint32_t) { return double(i % 5); }, CompareAlwaysGreater, 0, SameValues},
        // Keys that differ by less than 1, which the function answers as equal: the quicksort
        // makes 133,965 comparisons before the fallback.
        {"comparison throwing in the quicksort", [](int i, uint32_t) { return 7 + i / 4096.0; }, CompareNumbers, 1000, Thrown},
        {"comparison throwing in the heapsort", [](int i, uint32_t) { return 7 + i / 4096.0; }, CompareNumbers, 136000, Thrown},
    };
    const int n = 3000;
    const double bound = 8.0 * n * std::log2(double(n));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t random = 12345;
        std::vector<double> keys;
        Args values;
        for (int i = 0; i < n; ++i) {
            random = random * 1103515245u + 12345u;
            keys.push_back(row.key(i, random >> 16));
            values.push_back(JsNumber(keys.back()));
        }
        ScriptValue array = JsArrayOf(std::move(values));
        s_compareCalls = 0;
        s_throwAtCall = row.throwAt;
        const std::string outcome = Sort(array, row.function);
        s_throwAtCall = 0;
        EXPECT_EQ(outcome, row.ending == Thrown ? "caught TypeError: comparison failed" : "nothing thrown");
        if (row.function) {
            EXPECT_LE(double(s_compareCalls), row.ending == Thrown ? double(row.throwAt) : bound);
        }

        std::vector<double> after;
        const QNObjectBase* store = JS_ElementStore(array.obj);
        for (uint32_t i = 0; i < store->slotCount; ++i)
            after.push_back(JS_NumberOf(&store->slots[i]));
        if (row.ending == Thrown) {
            EXPECT_EQ(after, keys);
            continue;
        }
        std::vector<double> sortedKeys = keys, sortedAfter = after;
        std::sort(sortedKeys.begin(), sortedKeys.end());
        std::sort(sortedAfter.begin(), sortedAfter.end());
        EXPECT_EQ(sortedAfter, sortedKeys);
        if (row.ending == InOrder)
            for (int i = 1; i < n; ++i) {
                const bool ordered = row.function ? after[i - 1] <= after[i]
                                                  : std::to_string(int(after[i - 1])) <= std::to_string(int(after[i]));
                ASSERT_TRUE(ordered) << "at " << i;
            }
    }
    EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0]);
}

// Holes and undefined sort as before where the fallback runs too: text order first (a hole
// reads as "[[unknown]]", after "7"), then the holes, then undefined.
TEST_F(JsSortTest, PutsHolesThenUndefinedLastWithManyEqualKeys)
{
    Args values;
    for (int i = 0; i < 3000; ++i)
        values.push_back(i % 3 == 0 ? JsUndefined() : i % 3 == 1 ? Hole() : JsString("7"));
    ScriptValue array = JsArrayOf(std::move(values));
    EXPECT_EQ(Sort(array, nullptr), "nothing thrown");
    const QNObjectBase* store = JS_ElementStore(array.obj);
    ASSERT_EQ(store->slotCount, 3000u);
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(JsDescribe(store->slots[i]), i < 1000 ? "7" : i < 2000 ? "unset" : "undefined") << "at " << i;
}

} // namespace
