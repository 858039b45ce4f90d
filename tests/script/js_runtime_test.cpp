// Conformance of the object runtime: the built-in object graph, conversions, the global
// functions, comparisons, property definition and descriptors, and function calls, each row
// naming the receiver, the function reached from the global object, the arguments and the
// expected value or the exception's kind and message.
#include <cmath>

#include "script/js_runtime.h"
#include "script/js_support.h"
#include "vm/runtime_link.h"
#include "vm/variable_names.h"

namespace {

// Reads, calls and converts through the script runtime's built-in objects and compares a text
// description of the results with the text expected. A table row pairs a function's path with a
// function that builds its arguments; the fixture loads the runtime before each test, and Check
// makes the calls in row order. Exceptions are turned into text as well, so that values and errors
// share one comparison. Property reads go through Described and Attributes, while the conversion
// tests call the C++ functions directly and look at both the status and the value written.
struct Row {
    const char* function;
    std::vector<ScriptValue> (*args)();
    const char* expected;   // JsDescribe of the value, or "!Kind: message"
};

class JsRuntimeTest : public JsTest {
protected:
    void SetUp() override
    {
        JsTest::SetUp();
        Load();
    }
    // The arguments of a row are built just before its own call. A mismatch does not stop the
    // loop, so one run reports every failing row by its function name.
    void Check(const ScriptValue& self, const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            const JsOutcome outcome = Call(self, row.function, row.args());
            // An empty thrown text means that the call returned. The mark keeps an exception apart
            // from a returned string with the same words.
            const std::string got = outcome.thrown.empty() ? outcome.text : "!" + outcome.thrown;
            EXPECT_EQ(got, row.expected) << row.function;
        }
    }
    // The description is kept in a std::string, so it outlives the release of the value it came
    // from.
    std::string Described(const std::string& path)
    {
        ScriptValue v = At(path);
        std::string text = JsDescribe(v);
        ReleaseValue(v);
        return text;
    }
    // The mask keeps the three attribute bits and drops any other flag, so 0 means that none of
    // the three is set.
    uint32_t Attributes(const std::string& objectPath, const char* name)
    {
        ScriptValue cell;
        JS_GetOwnProperty(ObjectAt(objectPath), &cell, name);
        return cell.flags & 7;
    }
};

TEST_F(JsRuntimeTest, TheBuiltInGraphHasItsLinksLengthsAndAttributes)
{
    // Strings are described by their bare text and numbers with a "number:" prefix. "unset" means
    // that no such property was found, unlike "undefined", which is a value.
    const struct {
        const char* path;
        const char* expected;
    } reads[] = {
        {"Function.prototype.apply.length", "number:1"},
        {"Object.length", "number:1"},
        {"Array.length", "number:0"},
        {"Array.isArray.length", "number:0"},
        {"String.length", "number:1"},
        {"Date.length", "number:7"},
        {"Function.prototype.length", "number:0"},
        {"Math.PI", "number:3.1415926535897931"},
        {"Number.MIN_VALUE", "number:4.9406564584124654e-324"},
        {"Number.call", "unset"},     // Number's prototype is the Object prototype
        {"String.call", "function:Function"},
        {"TypeError.prototype.name", "TypeError"},
        {"RangeError.prototype.message", ""},
        {"String.prototype.[[PrimitiveValue]]", ""},
        {"Number.prototype.[[PrimitiveValue]]", "number:0"},
        {"Boolean.prototype.[[PrimitiveValue]]", "false"},
        {"global.bw.$PRINT", "function:Function"},
        {"bw.c_red", "number:255"},
        {"NaN", "number:NaN"},
        {"undefined", "undefined"},
        {"Infinity", "number:inf"},
    };
    for (const auto& r : reads)
        EXPECT_EQ(Described(r.path), r.expected) << r.path;

    EXPECT_EQ(ObjectAt("Function.prototype")->prototype, ObjectAt("Object.prototype"));
    EXPECT_EQ(ObjectAt("TypeError.prototype")->prototype, JS_ErrorPrototype);
    EXPECT_EQ(ObjectAt("Error.prototype")->prototype, JS_ObjectPrototype);
    // Neither object has a prototype; the global object leads to the built-ins through scopeNext
    // instead.
    EXPECT_EQ(g_VariableNames.globalObject->prototype, nullptr);
    EXPECT_EQ(JS_BuiltinsObject->prototype, nullptr);
    EXPECT_EQ(g_VariableNames.globalObject->scopeNext, JS_BuiltinsObject);
    // The value 6 is 4 + 2, so a prototype's method lacks exactly the bit that $PRINT has, and the
    // constant PI has none of them.
    EXPECT_EQ(Attributes("Math", "PI"), 0u);
    EXPECT_EQ(Attributes("Function.prototype", "call"), 6u);
    EXPECT_EQ(Attributes("bw", "$PRINT"), 1u);
    ScriptValue deleted;
    // With no attribute bits set, PI cannot be deleted: the delete answers false, and the second
    // read shows the value untouched.
    JS_Delete(ObjectAt("Math"), &deleted, "PI", false);
    EXPECT_EQ(JsDescribe(deleted), "false");
    EXPECT_EQ(Described("Math.PI"), "number:3.1415926535897931");
    // A built-in's "length" is its registered argument count.
    EXPECT_EQ(Described("bw.@@NewObject@@.length"), "number:0");
    EXPECT_EQ(Described("bw.@@try_hook@@.length"), "number:2");
}

std::vector<ScriptValue> None() { return {}; }

// parseInt skips blanks, then takes a sign and the 0x prefix: "  -0x1f" is -(1 * 16 + 15) = -31. A
// leading zero does not mean octal, so "08" is 8. In radix 36 "zz" is 35 * 36 + 35 = 1295, while
// 37 is past the largest radix and gives NaN. The wrapping row is 4294967297 - 4294967296 = 1.
TEST_F(JsRuntimeTest, GlobalFunctionsConvertTextsAndNumbers)
{
    const ScriptValue global = JsObject(g_VariableNames.globalObject);
    // Number needs the whole text to be a number, so "1X5" is NaN, where parseFloat keeps the
    // start of "3.5e2xyz", 3.5 * 100 = 350. Blank text counts as 0. 0xFFFFFFFF has all 32 bits set
    // and reads as the signed value -1. Boolean asks only whether a string has characters, so "0"
    // is true.
    Check(global, {
        {"parseInt", [] { return std::vector<ScriptValue>{JsString("  -0x1f")}; }, "number:-31"},
        {"parseInt", [] { return std::vector<ScriptValue>{JsString("08")}; }, "number:8"},
        {"parseInt", [] { return std::vector<ScriptValue>{JsString("z"), JsNumber(37)}; }, "number:NaN"},
        {"parseInt", [] { return std::vector<ScriptValue>{JsString("zz"), JsNumber(36)}; }, "number:1295"},
        // Departure: the digits wrap in 32 bits.
        {"parseInt", [] { return std::vector<ScriptValue>{JsString("4294967297")}; }, "number:1"},
        {"parseInt", [] { return std::vector<ScriptValue>{JsString("\xC2\xA0" "5")}; }, "number:NaN"},
        {"parseInt", None, "number:NaN"},
        {"parseFloat", [] { return std::vector<ScriptValue>{JsString("3.5e2xyz")}; }, "number:350"},
        {"parseFloat", [] { return std::vector<ScriptValue>{JsString("1e999")}; }, "number:NaN"},
        {"parseFloat", [] { return std::vector<ScriptValue>{JsString("x")}; }, "number:NaN"},
        {"isNaN", [] { return std::vector<ScriptValue>{JsString("12px")}; }, "true"},
        {"isNaN", [] { return std::vector<ScriptValue>{JsString(" 12 ")}; }, "false"},
        {"isFinite", [] { return std::vector<ScriptValue>{JsString("Infinity")}; }, "false"},
        {"isFinite", [] { return std::vector<ScriptValue>{JsNull()}; }, "true"},
        {"encodeURI", None, "!ReferenceError: unimplemented function"},
        {"Number", [] { return std::vector<ScriptValue>{JsString("0xFFFFFFFF")}; }, "number:-1"},   // departure
        {"Number", [] { return std::vector<ScriptValue>{JsString("0x")}; }, "number:NaN"},
        {"Number", [] { return std::vector<ScriptValue>{JsString("1X5")}; }, "number:NaN"},
        {"Number", [] { return std::vector<ScriptValue>{JsString("infinity")}; }, "number:NaN"},
        {"Number", [] { return std::vector<ScriptValue>{JsString("-Infinity")}; }, "number:-inf"},
        {"Number", [] { return std::vector<ScriptValue>{JsString(".5")}; }, "number:0.5"},
        {"Number", [] { return std::vector<ScriptValue>{JsString("   ")}; }, "number:0"},
        // White space by category: U+00A0, U+2028, U+3000 (Zs) and U+200B (Cf) around digits.
        {"Number", [] { return std::vector<ScriptValue>{JsString("12\xC2\xA0")}; }, "number:12"},
        {"Number", [] { return std::vector<ScriptValue>{JsString("\xE2\x80\xA8" "7\xE3\x80\x80")}; }, "number:7"},
        {"Number", [] { return std::vector<ScriptValue>{JsString("\xE2\x80\x8B" "7")}; }, "number:7"},
        {"Number", [] { return std::vector<ScriptValue>{JsString("\xC3\xA9" "7")}; }, "number:NaN"},
        {"Number", [] { return std::vector<ScriptValue>{JsUndefined()}; }, "number:NaN"},
        {"Number", [] { return std::vector<ScriptValue>{JsBool(true)}; }, "number:1"},
        {"Number", [] { return std::vector<ScriptValue>{JsInt32(7)}; }, "number:7"},
        {"String", [] { return std::vector<ScriptValue>{JsNumber(-0.0)}; }, "0"},
        {"String", [] { return std::vector<ScriptValue>{JsInt32(5)}; }, "5"},
        {"String", [] { return std::vector<ScriptValue>{JsNumber(0.1)}; }, "0.1"},
        {"String", [] { return std::vector<ScriptValue>{JsNull()}; }, "null"},
        {"Boolean", [] { return std::vector<ScriptValue>{JsString("0")}; }, "true"},
        {"Boolean", [] { return std::vector<ScriptValue>{JsNumber(std::nan(""))}; }, "false"},
        {"Boolean", [] { return std::vector<ScriptValue>{JsInt32(0)}; }, "false"},
    });
}

// Both conversions drop the fraction toward zero and take the remainder modulo 2^32; the signed
// one then subtracts 2^32 from remainders of 2^31 or more. So 3000000000.7 becomes 3000000000
// unsigned and 3000000000 - 4294967296 = -1294967296 signed, and -1.5 becomes -1, or 4294967295
// unsigned.
TEST_F(JsRuntimeTest, ThirtyTwoBitConversionsWrapAsTheStandardSays)
{
    const struct {
        double in;
        double int32;
        double uint32;
    } rows[] = {
        {2147483648.0, -2147483648.0, 2147483648.0}, {4294967295.0, -1.0, 4294967295.0},
        {-1.5, -1.0, 4294967295.0},                   {3000000000.7, -1294967296.0, 3000000000.0},
        {-1.0, -1.0, 4294967295.0},                   {INFINITY, 0.0, 0.0},
        {std::nan(""), 0.0, 0.0},                     {1e18, -1486618624.0, 2808348672.0},
        {1e20, 0.0, 0.0},   // departure: 2^63 and above give 0
    };
    for (const auto& r : rows) {
        ScriptValue in = JsNumber(r.in), out;
        SetUnset(out);
        // A status of 0 is success. The 32-bit result is stored as a double, which is why real is
        // read.
        ASSERT_EQ(F_JS_ToInt32(&out, &in), 0);
        EXPECT_EQ(out.real, r.int32) << r.in;
        ASSERT_EQ(F_JS_ToUint32(&out, &in), 0);
        EXPECT_EQ(out.real, r.uint32) << r.in;
    }
    // JS_ToInteger drops the fraction but does not wrap: -3.7 gives -3, where rounding down would
    // give -4, and 3000000000.5 keeps its size.
    ScriptValue v = JsNumber(-3.7);
    EXPECT_EQ(JS_ToInteger(&v), -3.0);
    v = JsNumber(3000000000.5);
    EXPECT_EQ(JS_ToInteger(&v), 3000000000.0);
}

TEST_F(JsRuntimeTest, ToObjectWrapsPrimitivesAndRefusesUndefinedAndNull)
{
    // Starting from 42 makes a write on the failing path visible: a refused conversion must leave
    // the result as it was.
    ScriptValue result = JsNumber(42), value = JsNull();
    EXPECT_EQ(F_JS_ToObject(&result, &value), JS_FAILED);
    EXPECT_EQ(JsDescribe(result), "number:42");

    value = JsInt32(3);
    ASSERT_EQ(F_JS_ToObject(&result, &value), JS_DONE);
    EXPECT_EQ(JsDescribe(result), "object:Number");
    EXPECT_EQ(result.obj->prototype, JS_NumberPrototype);

    value = JsString("ab");
    ASSERT_EQ(F_JS_ToObject(&result, &value), JS_DONE);
    QNObjectBase* s = result.obj;
    ScriptValue cell;
    JS_GetOwnProperty(s, &cell, "1");
    EXPECT_EQ(JsDescribe(cell), "b");
    EXPECT_EQ(cell.flags & 7, 1u);
    // Index 2 equals the length of "ab", and a well-formed index past the end answers undefined.
    // "01" is not the normal spelling of an index, so it is looked up as an ordinary name and is
    // unset.
    JS_GetOwnProperty(s, &cell, "2");
    EXPECT_EQ(JsDescribe(cell), "undefined");
    JS_GetOwnProperty(s, &cell, "01");
    EXPECT_EQ(JsDescribe(cell), "unset");
    ScriptValue length;
    SetUnset(length);
    JS_Get(s, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:2");
    ReleaseValue(value);

    // An astral character counts two units; each index gives one half of the pair.
    value = JsString("\xF0\x9F\x98\x80");
    ASSERT_EQ(F_JS_ToObject(&result, &value), JS_DONE);
    JS_Get(result.obj, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:2");
    ScriptValue half;
    SetUnset(half);
    JS_Get(result.obj, &half, "0");
    // U+1F600 splits into D83D and DE00. The first half alone is written in the three-byte form ED
    // A0 BD, which strict UTF-8 does not allow but which keeps the unit's value.
    EXPECT_EQ(JsDescribe(half), "\xED\xA0\xBD");
    ReleaseValue(half);
    ReleaseValue(value);
}

// The constructors are called as plain functions. A single number given to Array is a length, and
// 2.5, -1 and 4294967295 are all refused with a RangeError.
TEST_F(JsRuntimeTest, ErrorsAndWrappersAreMadeByTheirConstructors)
{
    const ScriptValue global = JsObject(g_VariableNames.globalObject);
    Check(global, {
        {"TypeError", [] { return std::vector<ScriptValue>{JsString("bad")}; }, "object:Error"},
        {"Error.prototype.toString", None, "!TypeError: NoMessage"},
        {"Function", [] { return std::vector<ScriptValue>{JsNumber(1)}; }, "number:0"},
        {"Array", [] { return std::vector<ScriptValue>{JsNumber(2.5)}; }, "!RangeError: NoMessage"},
        {"Array", [] { return std::vector<ScriptValue>{JsNumber(-1)}; }, "!RangeError: NoMessage"},
        {"Array", [] { return std::vector<ScriptValue>{JsNumber(4294967295.0)}; }, "!RangeError: NoMessage"},
        {"Array.isArray", [] { return std::vector<ScriptValue>{JsNull()}; }, "false"},
        {"Date.prototype.getTime", None, "!ReferenceError: unimplemented function"},
        {"String.prototype.toLocaleUpperCase", None, "!ReferenceError: unimplemented function"},
    });
    ScriptValue array;
    SetUndefined(array);
    ScriptValue three = JsNumber(3);
    JS_CallValue(nullptr, &array, &JS_ObjectConstructor, 0, nullptr);
    EXPECT_EQ(JsDescribe(array), "object:Object");
    ScriptValue arrayConstructor = At("Array");
    // The variable still holds the object from the call before, so it is released before it
    // receives the next result.
    ReleaseValue(array);
    ASSERT_EQ(JS_CallValue(nullptr, &array, &arrayConstructor, 1, &three), 0);
    QNObjectBase* a = JS_ObjectOf(&array);
    ASSERT_TRUE(a);
    ScriptValue length;
    SetUnset(length);
    JS_Get(a, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:3");
    ScriptValue element;
    JS_GetOwnProperty(a, &element, "1");
    EXPECT_EQ(JsDescribe(element), "unset");   // a hole
    // Two arguments become elements, so the length of 2 is their count, and "x" is not tried as a
    // length.
    ScriptValue pair[2] = {JsString("x"), JsNumber(2)};
    ASSERT_EQ(JS_CallValue(nullptr, &array, &arrayConstructor, 2, pair), 0);
    JS_Get(JS_ObjectOf(&array), &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:2");
    ReleaseValue(pair[0]);
}

} // namespace
