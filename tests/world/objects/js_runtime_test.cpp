// Conformance of the object runtime: the built-in object graph, conversions, the global
// functions, comparisons, property definition and descriptors, and function calls, each row
// naming the receiver, the function reached from the global object, the arguments and the
// expected value or the exception's kind and message.
#include <cmath>

#include "builtins/files/json_value.h"
#include "objects/js_runtime.h"
#include "world/objects/js_support.h"
#include "vm/links/runtime_link.h"
#include "script/variable_names.h"

namespace {

// One call to make and what it must give. The arguments come from a function, so each row's values
// are built only when Check reaches it, against the runtime that SetUp has loaded. A lambda
// without captures converts to this pointer type.
struct Row {
    const char* function;
    std::vector<ScriptValue> (*args)();
    // The leading "!" keeps the two outcomes apart, so a thrown TypeError cannot pass for a
    // returned string of the same text.
    const char* expected;   // JsDescribe of the value, or "!Kind: message"
};

// Fixture for tests that drive the runtime directly through its C++ functions. It loads no script
// programs of its own, unlike PrimitiveStringTest below, which loads a set for each test.
class JsRuntimeTest : public JsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything is loaded into it, and each test body finds
        // the object graph already there.
        JsTest::SetUp();
        Load();
    }
    void Check(const ScriptValue& self, const std::vector<Row>& rows)
    {
        // Rows run in order on one runtime, so what a row changes is seen by the rows after it.
        // The check does not stop at a mismatch, and each failure names its function.
        for (const Row& row : rows) {
            const JsOutcome outcome = Call(self, row.function, row.args());
            // An exception takes precedence: when one was thrown, the outcome's text is ignored.
            const std::string got = outcome.thrown.empty() ? outcome.text : "!" + outcome.thrown;
            EXPECT_EQ(got, row.expected) << row.function;
        }
    }
    std::string Described(const std::string& path)
    {
        ScriptValue v = At(path);
        // The text is copied out before the value is released, since the description is read from
        // what the value holds.
        std::string text = JsDescribe(v);
        ReleaseValue(v);
        return text;
    }
    uint32_t Attributes(const std::string& objectPath, const char* name)
    {
        ScriptValue cell;
        JS_GetOwnProperty(ObjectAt(objectPath), &cell, name);
        // The low three bits of a cell's flags are its property attributes: 1 enumerable, 2
        // configurable, 4 writable. So 7 is an ordinary open property and 0 is one that is fixed
        // and hidden.
        return cell.flags & 7;
    }
};

TEST_F(JsRuntimeTest, TheBuiltInGraphHasItsLinksLengthsAndAttributes)
{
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
    // The path is printed on failure because many rows share the same expected text.
    for (const auto& r : reads)
        EXPECT_EQ(Described(r.path), r.expected) << r.path;

    // Inheritance is checked by pointer identity, not by description, as two different prototypes
    // could describe themselves alike.
    EXPECT_EQ(ObjectAt("Function.prototype")->prototype, ObjectAt("Object.prototype"));
    EXPECT_EQ(ObjectAt("TypeError.prototype")->prototype, JS_ErrorPrototype);
    EXPECT_EQ(ObjectAt("Error.prototype")->prototype, JS_ObjectPrototype);
    // Neither the global object nor the built-ins object inherits from anything. They are joined
    // by scopeNext instead, so the built-ins are reached from the global object as an outer scope
    // and not as a prototype.
    EXPECT_EQ(g_VariableNames.globalObject->prototype, nullptr);
    EXPECT_EQ(JS_BuiltinsObject->prototype, nullptr);
    EXPECT_EQ(g_VariableNames.globalObject->scopeNext, JS_BuiltinsObject);
    // With the bits 1 enumerable, 2 configurable and 4 writable: Math.PI has none,
    // Function.prototype.call has 6 and so can be replaced or deleted but is not listed, and
    // $PRINT has 1 and so is listed but fixed.
    EXPECT_EQ(Attributes("Math", "PI"), 0u);
    EXPECT_EQ(Attributes("Function.prototype", "call"), 6u);
    EXPECT_EQ(Attributes("bw", "$PRINT"), 1u);
    ScriptValue deleted;
    // PI is not configurable, so the delete is refused. The last argument, false, asks for the
    // answer false where true would raise an exception, and the read that follows shows that the
    // value survived.
    JS_Delete(ObjectAt("Math"), &deleted, "PI", false);
    EXPECT_EQ(JsDescribe(deleted), "false");
    EXPECT_EQ(Described("Math.PI"), "number:3.1415926535897931");
    // A built-in's "length" is its registered argument count.
    EXPECT_EQ(Described("bw.@@NewObject@@.length"), "number:0");
    EXPECT_EQ(Described("bw.@@try_hook@@.length"), "number:2");
}

// Shared by the rows that pass no arguments. It is a plain function, so it fits the args field
// without a lambda.
std::vector<ScriptValue> None() { return {}; }

TEST_F(JsRuntimeTest, GlobalFunctionsConvertTextsAndNumbers)
{
    const ScriptValue global = JsObject(g_VariableNames.globalObject);
    // Worked values: "zz" in radix 36 is 35 * 36 + 35 = 1295, radix 37 is out of range and gives
    // NaN, and 4294967297 is 2^32 + 1, which wraps to 1. Hex text through Number is read as a
    // signed 32-bit value, so 0xFFFFFFFF is -1. Literals such as "\xA0" "5" are split because a
    // hex escape would otherwise take the following digit as part of itself.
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

TEST_F(JsRuntimeTest, ThirtyTwoBitConversionsWrapAsTheStandardSays)
{
    const struct {
        // The input is truncated toward zero first and then wrapped modulo 2^32. 3000000000.7
        // becomes 3000000000, which as a signed value is 3000000000 - 4294967296 = -1294967296.
        // -1.5 becomes -1, which as an unsigned value is 4294967295.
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
    // The same out value serves both conversions, so the signed result is checked before the
    // unsigned call overwrites it. Both are read as reals, because 4294967295 does not fit a
    // signed 32-bit field.
    for (const auto& r : rows) {
        ScriptValue in = JsNumber(r.in), out;
        SetUnset(out);
        // A return of 0 means success. The assertion ends the test otherwise, since out would then
        // hold no result worth comparing.
        ASSERT_EQ(F_JS_ToInt32(&out, &in), 0);
        EXPECT_EQ(out.real, r.int32) << r.in;
        ASSERT_EQ(F_JS_ToUint32(&out, &in), 0);
        EXPECT_EQ(out.real, r.uint32) << r.in;
    }
    // JS_ToInteger truncates toward zero but does not wrap: -3.7 gives -3, not -4, and
    // 3000000000.5 keeps its size although it is beyond the signed 32-bit range.
    ScriptValue v = JsNumber(-3.7);
    EXPECT_EQ(JS_ToInteger(&v), -3.0);
    v = JsNumber(3000000000.5);
    EXPECT_EQ(JS_ToInteger(&v), 3000000000.0);
}

TEST_F(JsRuntimeTest, ToObjectWrapsPrimitivesAndRefusesUndefinedAndNull)
{
    // The result starts as 42 so that the check after the refused conversion can show it was left
    // untouched.
    ScriptValue result = JsNumber(42), value = JsNull();
    EXPECT_EQ(F_JS_ToObject(&result, &value), JS_FAILED);
    EXPECT_EQ(JsDescribe(result), "number:42");

    value = JsInt32(3);
    ASSERT_EQ(F_JS_ToObject(&result, &value), JS_DONE);
    EXPECT_EQ(JsDescribe(result), "object:Number");
    // The int32 primitive gets the same wrapper prototype as a real would. There is no separate
    // kind of object for integers.
    EXPECT_EQ(result.obj->prototype, JS_NumberPrototype);

    value = JsString("ab");
    ASSERT_EQ(F_JS_ToObject(&result, &value), JS_DONE);
    // The String object answers for its characters as own properties named by index, so they are
    // read here with JS_GetOwnProperty and without the prototype chain.
    QNObjectBase* s = result.obj;
    ScriptValue cell;
    JS_GetOwnProperty(s, &cell, "1");
    EXPECT_EQ(JsDescribe(cell), "b");
    // An index cell is enumerable only. It can be neither written nor deleted, which keeps the
    // characters of a String object fixed.
    EXPECT_EQ(cell.flags & 7, 1u);
    // Three cases must stay distinct: "1" is a character, "2" is a well-formed index past the end
    // and is found as undefined, and "01" is not the canonical spelling of an index, so no
    // property is found and the cell is unset.
    JS_GetOwnProperty(s, &cell, "2");
    EXPECT_EQ(JsDescribe(cell), "undefined");
    JS_GetOwnProperty(s, &cell, "01");
    EXPECT_EQ(JsDescribe(cell), "unset");
    ScriptValue length;
    SetUnset(length);
    JS_Get(s, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:2");
    // The source string is released only after the last read from the object made from it.
    ReleaseValue(value);

    // An astral character counts two units; each index gives one half of the pair.
    value = JsString("\xF0\x9F\x98\x80");
    ASSERT_EQ(F_JS_ToObject(&result, &value), JS_DONE);
    JS_Get(result.obj, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:2");
    ScriptValue half;
    SetUnset(half);
    JS_Get(result.obj, &half, "0");
    // U+1F600 is the pair D83D DE00 in UTF-16. Index 0 gives D83D alone, written as the three
    // bytes ED A0 BD, so such a half is not valid UTF-8 by itself.
    EXPECT_EQ(JsDescribe(half), "\xED\xA0\xBD");
    ReleaseValue(half);
    ReleaseValue(value);
}

TEST_F(JsRuntimeTest, ErrorsAndWrappersAreMadeByTheirConstructors)
{
    const ScriptValue global = JsObject(g_VariableNames.globalObject);
    // These constructors are called as plain functions, without new, and TypeError still makes an
    // error object. A single number given to Array is a length, so 2.5 and -1 raise RangeError and
    // do not become elements.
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
    // The variable receives the results of several calls, so it is given a defined state before
    // the first one.
    SetUndefined(array);
    ScriptValue three = JsNumber(3);
    // With no arguments the Object constructor gives a fresh plain object.
    JS_CallValue(nullptr, &array, &JS_ObjectConstructor, 0, nullptr);
    EXPECT_EQ(JsDescribe(array), "object:Object");
    ScriptValue arrayConstructor = At("Array");
    // The plain object is let go before the same variable takes the array.
    ReleaseValue(array);
    // One numeric argument means a length: Array(3) has length 3 and no elements. The call must
    // succeed for the reads below to have an object.
    ASSERT_EQ(JS_CallValue(nullptr, &array, &arrayConstructor, 1, &three), 0);
    QNObjectBase* a = JS_ObjectOf(&array);
    ASSERT_TRUE(a);
    ScriptValue length;
    SetUnset(length);
    JS_Get(a, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:3");
    ScriptValue element;
    // Index 1 is below the length of 3, yet it has no own property. Unset is what tells a hole
    // from an element that holds undefined.
    JS_GetOwnProperty(a, &element, "1");
    EXPECT_EQ(JsDescribe(element), "unset");   // a hole
    // Two arguments are taken as elements, so the number 2 is stored here and is not a length. The
    // length of 2 comes from the argument count.
    ScriptValue pair[2] = {JsString("x"), JsNumber(2)};
    ASSERT_EQ(JS_CallValue(nullptr, &array, &arrayConstructor, 2, pair), 0);
    JS_Get(JS_ObjectOf(&array), &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:2");
    ReleaseValue(pair[0]);
}

} // namespace

namespace {

// Runs one comparison and takes ownership of both operands, releasing them before it returns.
// Callers must pass fresh values and must not use them afterwards.
ScriptValue Compare(int op, ScriptValue x, ScriptValue y)
{
    ScriptValue result;
    // All three operators answer in one form, 1 or 0 as a real, so a single table can hold them.
    // Only the relational one is expected to give something else: undefined when an operand is
    // NaN.
    SetReal(result, 0.0);
    if (op == 0)
        JS_RelationalCompare(&result, &x, &y, true);
    else if (op == 1)
        JS_Equals(&result, &x, &y);
    else
        SetReal(result, JS_StrictEquals(&x, &y) ? 1.0 : 0.0);
    ReleaseValue(x);
    ReleaseValue(y);
    return result;
}

TEST_F(JsRuntimeTest, ComparisonsFollowTheAbstractAlgorithms)
{
    const double nan = std::nan("");
    // The operands are made by functions because Compare releases what it gets, so each row needs
    // values of its own. Under === a boolean or an int32 equals the real of the same value, as in
    // true === 1, while the string "5" stays different from 5.
    const struct {
        int op;   // 0 <, 1 ==, 2 ===
        ScriptValue (*x)();
        ScriptValue (*y)();
        const char* expected;
    } rows[] = {
        {0, [] { return JsString("abc"); }, [] { return JsString("abd"); }, "number:1"},
        {0, [] { return JsString("ab"); }, [] { return JsString("abc"); }, "number:1"},
        {0, [] { return JsString("abc"); }, [] { return JsString("ab"); }, "number:0"},
        {0, [] { return JsString("a"); }, [] { return JsString("a"); }, "number:0"},
        // By code point: U+FF61 comes before U+1F600, although its UTF-16 unit is larger.
        {0, [] { return JsString("\xEF\xBD\xA1"); }, [] { return JsString("\xF0\x9F\x98\x80"); }, "number:1"},
        {0, [] { return JsNumber(std::nan("")); }, [] { return JsNumber(1); }, "undefined"},
        {0, [] { return JsNumber(-INFINITY); }, [] { return JsNumber(-INFINITY); }, "number:0"},
        {1, [] { return JsUndefined(); }, [] { return JsNull(); }, "number:1"},
        {1, [] { return JsNull(); }, [] { return JsNumber(0); }, "number:0"},
        {1, [] { return JsString("1"); }, [] { return JsNumber(1); }, "number:1"},
        {1, [] { return JsBool(true); }, [] { return JsNumber(1); }, "number:1"},
        {1, [] { return JsInt32(5); }, [] { return JsNumber(5); }, "number:1"},
        {2, [] { return JsBool(true); }, [] { return JsNumber(1); }, "number:1"},
        {2, [] { return JsInt32(5); }, [] { return JsNumber(5); }, "number:1"},
        {2, [] { return JsNumber(std::nan("")); }, [] { return JsNumber(std::nan("")); }, "number:0"},
        {2, [] { return JsString("5"); }, [] { return JsNumber(5); }, "number:0"},
    };
    (void)nan;
    for (const auto& r : rows) {
        ScriptValue result = Compare(r.op, r.x(), r.y());
        // The row number is found from the element's address, so the rows need no names.
        EXPECT_EQ(JsDescribe(result), r.expected) << "row " << (&r - rows);
    }
}

TEST_F(JsRuntimeTest, TypeofInstanceofAndNewAnswerByKind)
{
    const ScriptValue global = JsObject(g_VariableNames.globalObject);
    // For @@instanceof@@ the constructor is the first argument and the tested value the second.
    // The refusals tell apart a number, which is no object, a plain object, which is no function
    // (2), and Function.prototype (1), which typeof does call a function. For @@new@@ an unset
    // constructor is a ReferenceError, while a wrong kind of value is a TypeError.
    Check(global, {
        {"bw.@@typeof@@", [] { return std::vector<ScriptValue>{JsNull()}; }, "object"},
        {"bw.@@typeof@@", [] { ScriptValue v; SetUnset(v); return std::vector<ScriptValue>{v}; }, "undefined"},
        {"bw.@@typeof@@", [] { return std::vector<ScriptValue>{JsInt32(1)}; }, "number"},
        {"bw.@@typeof@@", [] { return std::vector<ScriptValue>{JsBool(false)}; }, "boolean"},
        {"bw.@@typeof@@", [] { return std::vector<ScriptValue>{JsObject(JS_FunctionPrototype)}; }, "function"},
        {"bw.@@instanceof@@", [] { return std::vector<ScriptValue>{JsObject(JS_ObjectConstructor.obj), JsNumber(1)}; },
         "false"},
        {"bw.@@instanceof@@", [] { return std::vector<ScriptValue>{JsObject(JS_FunctionPrototype), JsNumber(1)}; },
         "!TypeError: Trying to find instances of something which isn't a function (1)"},
        {"bw.@@instanceof@@", [] { return std::vector<ScriptValue>{JsNumber(1), JsNumber(1)}; },
         "!TypeError: Trying to look for instances of something which isn't an object"},
        {"bw.@@instanceof@@", [] { return std::vector<ScriptValue>{JsObject(JS_ObjectPrototype), JsNumber(1)}; },
         "!TypeError: Trying to find instances of something which isn't a function (2)"},
        {"bw.@@new@@", [] { return std::vector<ScriptValue>{JsNumber(1)}; },
         "!TypeError: Trying to construct something which isn't an object"},
        {"bw.@@new@@", [] { ScriptValue v; SetUnset(v); return std::vector<ScriptValue>{v}; },
         "!ReferenceError: Trying to find a constructor which does not exist"},
        {"bw.@@new@@", [] { return std::vector<ScriptValue>{JsObject(JS_ObjectPrototype)}; },
         "!TypeError: Trying to construct something that isn't a function"},
    });
    // An error object is an instance of its type and of Error.
    ScriptValue error = At("TypeError");
    ScriptValue made;
    SetUndefined(made);
    ScriptValue message = JsString("m");
    JS_CallValue(nullptr, &made, &error, 1, &message);
    // The message string is still owned here after the call, so it is released by hand.
    ReleaseValue(message);
    // The chain runs from the error object to TypeError.prototype and on to Error.prototype, so
    // both constructors find their prototype on it and answer 1.
    for (const char* type : {"TypeError", "Error"}) {
        ScriptValue constructor = At(type);
        EXPECT_EQ(JS_Function_HasInstance(static_cast<CScriptRef*>(constructor.obj), &made), 1) << type;
    }
    ScriptValue range = At("RangeError");
    // RangeError.prototype is a sibling and not on that chain, so the answer is 0. Of the three
    // results, 2 is kept for a function whose prototype is not an object.
    EXPECT_EQ(JS_Function_HasInstance(static_cast<CScriptRef*>(range.obj), &made), 0);
    // A function whose prototype slot holds a number: "Left-hand side of instanceof is not an object".
    CScriptRef* f = JS_NewBuiltinFunction(nullptr, 0, false);
    // Slot 0 of a function object holds its prototype property, and the test writes it directly to
    // bring about the third result. The function has no body and is not called.
    SetReal(*f->GetSlot(0), 5);
    EXPECT_EQ(JS_Function_HasInstance(f, &made), 2);
}

TEST_F(JsRuntimeTest, DefinePutAndDeleteKeepAttributes)
{
    QNObjectBase* o = JS_NewPlainObject();
    ScriptValue two = JsNumber(2);
    // A property's attributes travel in the flags of the value that defines it. This one can be
    // changed and listed but not deleted or made configurable.
    two.flags = PROP_ENUMERABLE | PROP_WRITABLE;   // not configurable
    // The return value is a code and not just true or false: 1 means defined, and 2 is the refusal
    // in the next definition.
    EXPECT_EQ(JS_DefineOwnProperty(o, "fixed", &two, false), 1);
    ScriptValue three = JsNumber(3);
    three.flags = 7;
    EXPECT_EQ(JS_DefineOwnProperty(o, "fixed", &three, true), 2);   // would become configurable
    ScriptValue out;
    // The same refused delete is tried twice. With false it reports through out, and with true it
    // raises an exception.
    JS_Delete(o, &out, "fixed", false);
    EXPECT_EQ(JsDescribe(out), "false");
    JS_Delete(o, &out, "fixed", true);
    EXPECT_EQ(Exception_Thrown, 1);
    // No script is running to catch the exception, so the test clears the global flag itself. If
    // it stayed set, later checks of the flag would prove nothing.
    Exception_Thrown = 0;
    // A non-writable data property refuses a put; an own undefined one takes it anyway.
    ScriptValue locked = JsNumber(1);
    locked.flags = 0;
    JS_DefineOwnProperty(o, "locked", &locked, false);
    // JS_Put returns 0 when the write is refused and 1 when it is made. The two cells here have
    // the same attributes, 0, and differ only in the value they hold.
    EXPECT_EQ(JS_Put(o, &three, "locked", false), 0);
    ScriptValue undefinedLocked = JsUndefined();
    JS_DefineOwnProperty(o, "blank", &undefinedLocked, false);
    EXPECT_EQ(JS_Put(o, &three, "blank", false), 1);
    // Reading an absent property is unset.
    ScriptValue read;
    // The variable starts unset, so the check passes whether the read writes unset or leaves it
    // alone. What it rules out is a read that gives undefined.
    SetUnset(read);
    JS_Get(o, &read, "nothing");
    EXPECT_EQ(JsDescribe(read), "unset");

    // Descriptors: both "get" and "value" fail; "get" undefined with "set" a function is a
    // setter-only accessor; a data property with attributes 5 reads back in order.
    QNObjectBase* desc = JS_NewPlainObject();
    desc->AddObject("get", JS_FunctionPrototype, 7);
    desc->AddReal("value", 1, 7);
    ScriptValue descValue = JsObject(desc), converted;
    SetUndefined(converted);
    // JS_ToPropertyDescriptor returns 1 on failure and 0 on success, the opposite of JS_Put.
    EXPECT_EQ(JS_ToPropertyDescriptor(&converted, &descValue), 1);
    QNObjectBase* setterOnly = JS_NewPlainObject();
    setterOnly->AddValue("get", &JS_UndefinedValue, 7);
    setterOnly->AddObject("set", JS_FunctionPrototype, 7);
    descValue = JsObject(setterOnly);
    ASSERT_EQ(JS_ToPropertyDescriptor(&converted, &descValue), 0);
    ASSERT_TRUE(JS_IsAccessorCell(&converted));
    // An accessor cell keeps its getter in slot 0 and its setter in slot 1. An undefined "get"
    // leaves slot 0 without a cell, so a missing getter is told by the absence of the slot.
    EXPECT_EQ(converted.obj->FindSlotCell(0), nullptr);
    EXPECT_NE(converted.obj->FindSlotCell(1), nullptr);
    ScriptValue data = JsNumber(9);
    data.flags = PROP_ENUMERABLE | PROP_WRITABLE;
    // The other direction: the value and its attribute bits become an object with four fields.
    // Enumerable plus writable is 5, so configurable is the only field that is false.
    ScriptValue back;
    SetUndefined(back);
    JS_FromPropertyDescriptor(&back, &data);
    std::string fields;
    for (const char* field : {"value", "writable", "enumerable", "configurable"}) {
        ScriptValue v;
        // A fresh unset value on each pass keeps one field's result from showing up as the next
        // one's.
        SetUnset(v);
        JS_Get(back.obj, &v, field);
        fields += JsDescribe(v) + ",";
    }
    EXPECT_EQ(fields, "number:9,true,true,false,");

    // Array elements: deleting past the end fails; inside, the element becomes undefined.
    ScriptValue array;
    SetUndefined(array);
    // The array object is both returned and placed in the variable. It starts with length 0 and
    // grows through its element store below.
    QNObjectBase* a = JS_NewArrayObject(&array, 0);
    // Fills indexes 0 to 4 directly in the store, which makes the length 5 that the later checks
    // rely on.
    for (uint32_t i = 0; i < 5; ++i)
        JS_StoreElement(JS_ElementStore(a), i, &three);
    JS_Delete(a, &out, "7", false);
    EXPECT_EQ(JsDescribe(out), "false");
    // Deleting index 2 succeeds but leaves undefined behind, not the unset of a hole, and the
    // length stays 5.
    JS_Delete(a, &out, "2", false);
    EXPECT_EQ(JsDescribe(out), "true");
    JS_GetOwnProperty(a, &read, "2");
    EXPECT_EQ(JsDescribe(read), "undefined");
    // Growth beyond the store's limit throws RangeError and changes nothing.
    JS_Put(a, &three, "268435456", false);
    EXPECT_EQ(Exception_Thrown, 1);
    // The flag is cleared before the length is read, so the read runs as it would in ordinary use.
    Exception_Thrown = 0;
    ScriptValue length;
    SetUnset(length);
    JS_Get(a, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:5");
    // A 64-bit digit name never wraps to a small index.
    JS_Put(a, &three, "4294967297", false);
    // 4294967297 is 2^32 + 1, which would become index 1 if cut to 32 bits. Whether this put
    // raises an exception is not checked. The flag is cleared in either case.
    Exception_Thrown = 0;
    JS_Get(a, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:5");
}

TEST_F(JsRuntimeTest, CallApplyAndBindPassThisAndArguments)
{
    const ScriptValue global = JsObject(g_VariableNames.globalObject);
    // The receiver is the function that call, apply or bind works on. The global object is not
    // callable, so each of them refuses it.
    Check(global, {
        {"Function.prototype.call", None, "!TypeError: Using Function.prototype.call on a non-callable object"},
        {"Function.prototype.apply", None, "!TypeError: Using Function.prototype.apply on a non-callable object"},
        {"Function.prototype.bind", None, "!TypeError: Using Function.prototype.bind on a non-callable object"},
    });
    ScriptValue isNaNFunction = At("isNaN");
    // Here isNaN is the receiver and the first argument is the this it will get. call passes "x"
    // on, which converts to NaN. apply with undefined as its list passes no arguments at all, and
    // isNaN of nothing is also true.
    Check(isNaNFunction, {
        {"Function.prototype.call", [] { return std::vector<ScriptValue>{JsNull(), JsString("x")}; }, "true"},
        {"Function.prototype.apply", [] { return std::vector<ScriptValue>{JsNull(), JsNumber(5)}; },
         "!TypeError: Second argument to Function.prototype.apply is not an object"},
        {"Function.prototype.apply", [] { return std::vector<ScriptValue>{JsNull(), JsUndefined()}; }, "true"},
    });
    // rfind with position 0 tests only the start of the text. What follows the prefix is an
    // address, which differs between runs.
    EXPECT_EQ(Call(isNaNFunction, "Function.prototype.toString").text.rfind("function 0x", 0), 0u);
    // apply over an array-like whose length is huge refuses before allocating.
    QNObjectBase* huge = JS_NewPlainObject();
    // The object claims 2^32 - 1 elements and has none, so only the claimed length can cause the
    // refusal.
    huge->AddReal("length", 4294967295.0, 7);
    ScriptValue hugeValue = JsObject(huge);
    const JsOutcome refused = Call(isNaNFunction, "Function.prototype.apply", {JsNull(), hugeValue});
    EXPECT_EQ(refused.thrown, "RangeError: NoMessage");
    // bind: length shrinks by the bound arguments, never below 0; "caller" throws.
    ScriptValue bound;
    SetUndefined(bound);
    // Element 0 is the this of the bound function and the rest are its leading arguments. A count
    // of 3 therefore binds 7 and 8, and the count of 2 used further down binds only 7.
    ScriptValue bindArgs[3] = {JsNull(), JsNumber(7), JsNumber(8)};
    ScriptValue bind = At("Function.prototype.bind");
    // The receiver given to bind is the function being bound, and the new function comes back in
    // bound.
    JS_CallFunction(isNaNFunction.obj, &bound, static_cast<CScriptRef*>(bind.obj), 3, bindArgs);
    ASSERT_TRUE(JS_ObjectOf(&bound));
    ScriptValue length;
    SetUnset(length);
    JS_Get(bound.obj, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:0");
    ScriptValue caller;
    SetUnset(caller);
    JS_Get(bound.obj, &caller, "caller");
    // Reading "caller" runs into the exception, so only the flag is checked and not the value that
    // was read.
    EXPECT_EQ(Exception_Thrown, 1);
    Exception_Thrown = 0;
    // bind copies what the game made of its target whole: a frozen function's bound copy is
    // frozen too, once its own length, caller and arguments are in.
    const ScriptValue frozen = At("isNaN");
    // This freezes the global isNaN itself, the function that the earlier part of the test bound,
    // so it has to come after that part.
    Call(global, "Object.freeze", {frozen});
    ScriptValue boundFrozen;
    SetUndefined(boundFrozen);
    // Binding must still add length, caller and arguments to the copy. The reads below show that
    // they are there although the copy ends up frozen and not extensible.
    JS_CallFunction(frozen.obj, &boundFrozen, static_cast<CScriptRef*>(bind.obj), 2, bindArgs);
    ASSERT_TRUE(JS_ObjectOf(&boundFrozen));
    EXPECT_EQ(Call(global, "Object.isFrozen", {boundFrozen}).text, "true");
    EXPECT_EQ(Call(global, "Object.isExtensible", {boundFrozen}).text, "false");
    JS_Get(boundFrozen.obj, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:0");
    JS_Get(boundFrozen.obj, &caller, "caller");
    EXPECT_EQ(Exception_Thrown, 1);
    Exception_Thrown = 0;
}

} // namespace

namespace {

// ---- Primitive strings through the interpreter: -9 and -10 reads and call.v method calls on a
// primitive string answer as its String object answers, the object made or not.

// Assembly of an expression's value, pushed on the stack.
std::string Text(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
// Converted to a variant after the push, because the helpers below use the .v forms of the
// instructions. Each expression helper leaves exactly one value on the stack, which is what lets
// them be nested.
std::string Number(int n) { return "push.i " + std::to_string(n) + "\nconv.i.v\n"; }
std::string Global(const char* name) { return std::string("push.v global.") + name + "\n"; }
// The -9 read takes its object from the top of the stack and leaves the property's value in its
// place.
std::string Prop(const std::string& object, const char* name) { return object + "push.v -9." + name + "\n"; }
// The key is pushed first and the object on top of it. That is the order in which the -10 read
// expects them, the reverse of how object[key] is written.
std::string Elem(const std::string& object, const std::string& key) { return key + object + "push.v -10.element\n"; }
std::string Plus(const std::string& a, const std::string& b) { return a + b + "add.v.v 256\n"; }
// object.name(args...) through call.v; object is evaluated once.
std::string Method(const std::string& object, const char* name, const std::vector<std::string>& args = {})
{
    std::string code;
    // Arguments are pushed last to first, so the first one ends up nearest the top.
    for (auto a = args.rbegin(); a != args.rend(); ++a)
        code += *a;
    // dup.v leaves two copies of the object. The method read uses up one and the other stays under
    // the function as its this. For charAt(1) the stack before call.v is, from the bottom, 1, the
    // string, the function.
    return code + object + "dup.v 0\npush.v -9." + name + "\ncall.v " + std::to_string(args.size()) + "\n";
}
// {name: value, ...}
std::string Literal(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string code;
    // Pairs are pushed from the back, each value before its name, so the call sees name, value,
    // name, value in the written order. Its argument count is twice the number of pairs.
    for (auto p = pairs.rbegin(); p != pairs.rend(); ++p)
        code += p->second + Text(p->first);
    return code + "call.i \"@@NewObject@@\" " + std::to_string(2 * pairs.size()) + "\n";
}
// A script is referred to by its index plus 100000, so Script(2) pushes 100002 and gets a function
// value for scr_2.
std::string Script(int index) { return Number(100000 + index) + "call.i \"@@script_ref@@\" 1\n"; }
// Leaves nothing on the stack, so it can stand as a statement in front of a row's final Returns.
std::string SetGlobal(const std::string& value, const char* name) { return value + "pop.v.v global." + name + "\n"; }
std::string SetProp(const std::string& object, const char* name, const std::string& value)
{
    // A property write takes the value from the top and the object from below it, so the object is
    // pushed first.
    return object + value + "pop.v.v -9." + name + "\n";
}
std::string Returns(const std::string& value) { return value + "ret.v\n"; }
// Turns an expression into a statement by discarding its value. It is needed where a call matters
// only for its effect, as with defineProperty.
std::string Drop(const std::string& value) { return value + "popz.v\n"; }

// 'a', U+00E9 and U+1F600 a thousand times: 4,000 code units, the astral ones at 4k + 2 and 4k + 3.
std::string LongMixed()
{
    std::string text;
    // Each group is 7 bytes but 4 code units, so byte offsets and string indexes drift apart. The
    // last group, k = 999, has 'a' at 3996, U+00E9 at 3997 and the two halves at 3998 and 3999,
    // the indexes the rows probe.
    for (int i = 0; i < 1000; ++i)
        text += "a\xC3\xA9\xF0\x9F\x98\x80";
    return text;
}

// Fixture for tests that run assembled programs through the interpreter. A test calls LoadRows
// once with all its programs and then RunRow by index. Globals and prototypes changed by one row
// remain for the next.
class PrimitiveStringTest : public JsTest {
protected:
    void SetUp() override
    {
        JsTest::SetUp();
        // JSON is added after the base setup and before any program is loaded, since the rows name
        // it as a global.
        JSON_InstallLinks();
    }
    // Loads the rows' programs after the scripts: scr_0 returns this, scr_1 returns "xyz",
    // scr_2 returns this + this.
    void LoadRows(const std::vector<std::string>& rows)
    {
        std::vector<std::string> codes = {
            Returns("call.i \"@@This@@\" 0\n"),
            Returns(Text("xyz")),
            Returns(Plus("call.i \"@@This@@\" 0\n", "call.i \"@@This@@\" 0\n")),
        };
        // Row programs follow the three scripts, so row r is code entry 3 + r. The list 0, 1, 2 in
        // the load marks which entries are scripts.
        codes.insert(codes.end(), rows.begin(), rows.end());
        Load(codes, {0, 1, 2});
        ScriptValue text = JsString(LongMixed().c_str());
        // The string is stored as a global after loading, so the rows can read it without carrying
        // 7000 bytes in their own code. The local reference is then dropped.
        g_VariableNames.globalObject->AddValue("long", &text, 7);
        ReleaseValue(text);
    }
    std::string RunRow(size_t row)
    {
        // The offset of 3 must match the number of scripts that LoadRows puts in front.
        const JsOutcome outcome = Run(3 + int(row));
        return outcome.thrown.empty() ? outcome.text : "!" + outcome.thrown;
    }
};

TEST_F(PrimitiveStringTest, ReadsAndBuiltInMethodsAnswerAsTheStringObject)
{
    // long_ is a named variable because a row keeps its c_str() pointer, which must stay valid
    // until the last comparison. abc is different: it holds the code that pushes "abc", not the
    // string itself.
    const std::string abc = Text("abc"), long_ = LongMixed();
    // Order matters, because rows change String.prototype and the globals o and d for those after
    // them. Once toString is a script returning "xyz", charAt(1) is "y" and indexOf("z") is 2,
    // giving "y2". Plain length and element reads do not run it, so the next row still gives "3c".
    // Then toString becomes 5 and valueOf takes over, and when valueOf is 5 too, no conversion is
    // left and a TypeError follows.
    const struct {
        std::string code;
        const char* expected;
    } rows[] = {
        {Prop(Global("long"), "length"), "number:4000"},
        {Method(Global("long"), "charCodeAt", {Number(3998)}), "number:55357"},
        {Method(Global("long"), "charCodeAt", {Number(3999)}), "number:56832"},
        {Method(Global("long"), "charCodeAt", {Number(4000)}), "number:0"},
        {Method(Global("long"), "charAt", {Number(3997)}), "\xC3\xA9"},
        {Method(Global("long"), "charAt", {Number(3998)}), "\xED\xA0\xBD"},
        {Method(Global("long"), "charAt", {Number(-1)}), ""},
        {Elem(Global("long"), Number(3999)), "\xED\xB8\x80"},
        {Elem(Global("long"), Number(4000)), "undefined"},
        {Elem(Global("long"), Number(-1)), "undefined"},
        {Elem(Global("long"), Text("3996")), "a"},
        {Elem(Global("long"), Text("01")), "undefined"},
        {Elem(Global("long"), Text("length")), "number:4000"},
        {Elem(Global("long"), Text("charAt")), "function:Function"},
        {Elem(Global("long"), Text("[[PrimitiveValue]]")), long_.c_str()},
        {Method(Global("long"), "indexOf", {Text("\xF0\x9F\x98\x80"), Number(3000)}), "number:3002"},
        {Method(Global("long"), "lastIndexOf", {Text("\xC3\xA9")}), "number:3997"},
        {Method(Global("long"), "lastIndexOf", {Text("a"), Number(5)}), "number:4"},
        {Method(Global("long"), "slice", {Number(3997)}), "\xC3\xA9\xF0\x9F\x98\x80"},
        {Method(Global("long"), "substring", {Number(3999), Number(3998)}), "\xED\xA0\xBD"},
        {Method(abc, "toString"), "abc"},
        {Method(abc, "valueOf"), "abc"},
        {Method(abc, "split", {Text("b")}), "object:Array"},
        {Method(abc, "hasOwnProperty", {Text("2")}), "true"},
        {Method(abc, "hasOwnProperty", {Text("3")}), "true"},   // an index past the end reads undefined
        {Prop(abc, "nothing"), "undefined"},
        // A method of the game's own and a getter on String.prototype receive the String object.
        {SetProp(Prop(Global("String"), "prototype"), "self", Script(0)) + Returns(Method(abc, "self")),
         "object:String"},
        {SetProp(Prop(Global("String"), "prototype"), "twice", Script(2)) + Returns(Method(abc, "twice")),
         "abcabc"},
        {Drop(Method(Global("Object"), "defineProperty",
                     {Prop(Global("String"), "prototype"), Text("me"), Literal({{"get", Script(0)}})})) +
             Returns(Prop(abc, "me")),
         "object:String"},
        {Elem(abc, Text("me")), "object:String"},
        // `length` is not writable, on the object and through an element write.
        {SetGlobal("push.s \"ab\"\nconv.s.v\npush.v global.String\ncall.i \"@@new@@\" 2\n", "o") +
             SetProp(Global("o"), "length", Number(5)) + Returns(Prop(Global("o"), "length")),
         "number:2"},
        {Text("length") + Global("o") + Number(6) + "pop.v.v -10.element\n" + Returns(Prop(Global("o"), "length")),
         "number:2"},
        // A descriptor of an index cell, then a definition over it, then a read.
        {SetGlobal(Method(Global("Object"), "getOwnPropertyDescriptor", {Global("o"), Text("1")}), "d") +
             Drop(Method(Global("Object"), "defineProperty", {Global("o"), Text("1"), Literal({{"value", Text("z")}})})) +
             Returns(Plus(Plus(Prop(Global("d"), "value"), Prop(Global("d"), "enumerable")), Elem(Global("o"), Number(1)))),
         "btruez"},
        // A replaced toString runs in every String method (with the String object as this); a
        // toString that is no function leaves the conversion to valueOf.
        {SetProp(Prop(Global("String"), "prototype"), "toString", Script(1)) +
             Returns(Plus(Method(abc, "charAt", {Number(1)}), Method(abc, "indexOf", {Text("z")}))),
         "y2"},
        {Plus(Prop(abc, "length"), Elem(abc, Number(2))), "3c"},
        {SetProp(Prop(Global("String"), "prototype"), "toString", Number(5)) + Returns(Method(abc, "charAt", {Number(1)})),
         "b"},
        {SetProp(Prop(Global("String"), "prototype"), "valueOf", Number(5)) + Returns(Method(abc, "charAt", {Number(1)})),
         "!TypeError: NoMessage"},
    };
    std::vector<std::string> codes;
    // A row that holds no "ret.v" is a single expression and is wrapped to return its value. The
    // others are whole programs that end with their own Returns.
    for (const auto& row : rows)
        codes.push_back(row.code.find("ret.v") == std::string::npos ? Returns(row.code) : row.code);
    // All rows are loaded together, which is what lets them share state. Loading each one
    // separately would lose the globals set by earlier rows.
    LoadRows(codes);
    for (size_t r = 0; r < std::size(rows); ++r) {
        // The assembled program is printed on failure, as the nested helpers make it hard to work
        // out by eye.
        EXPECT_EQ(RunRow(r), rows[r].expected) << "row " << r << ":\n" << codes[r];
        // Only the last row's exception goes uncaught (and is reported).
        EXPECT_EQ(errors_.size(), r + 1 < std::size(rows) ? 0u : 1u) << "row " << r;
    }
}

// Reading a primitive's length enters '0' ... 'n-1' in the name table as its String object did,
// before the keys JSON.parse enters: the slots, and so the key order, of the parsed object are
// as before. The own keys and for-in of a String object the game added to are as before too.
TEST_F(PrimitiveStringTest, IndexNamesAndKeyOrderStayAsBefore)
{
    // The quotes are escaped twice: C++ leaves \" in the text, and the assembler turns that into a
    // plain quote inside its own string. The keys are 5, 3, k, 20 and 12, in an order that differs
    // from the expected result.
    const std::string parsed = Method(Global("JSON"), "parse", {Text("{\\\"5\\\":1,\\\"3\\\":2,\\\"k\\\":3,\\\"20\\\":4,\\\"12\\\":5}")});
    const std::string keys = Method(Method(Global("Object"), "keys", {Global("p")}), "join", {Text(",")});
    // In the first program the length of a 40-character string is read before the parse, which
    // enters '0' to '39' ahead of the keys. Swapping the two steps would enter the keys in another
    // order. The second program adds "extra" to a String object: keys leaves out length, which is
    // not enumerable, while getOwnPropertyNames lists it.
    LoadRows({
        Drop(Prop(Text("0123456789012345678901234567890123456789"), "length")) + SetGlobal(parsed, "p") +
            Returns(Plus(Plus(keys, Text(" ")), Method(Global("JSON"), "stringify", {Global("p")}))),
        SetGlobal("push.s \"ab\"\nconv.s.v\npush.v global.String\ncall.i \"@@new@@\" 2\n", "o") +
            SetProp(Global("o"), "extra", Number(1)) +
            Returns(Plus(Plus(Method(Method(Global("Object"), "keys", {Global("o")}), "join", {Text(",")}), Text(" ")),
                         Method(Method(Global("Object"), "getOwnPropertyNames", {Global("o")}), "join", {Text(",")}))),
    });
    EXPECT_EQ(RunRow(0), "20,12,5,k,3 { \"20\": 4.000000, \"12\": 5.000000, \"5\": 1.000000, \"k\": 3.000000, \"3\": 2.000000 }");
    EXPECT_EQ(RunRow(1), "0,1,extra length,0,1,extra");
    // The global o is set by the second program, so this lookup has to come after RunRow(1).
    const ScriptValue o = At("o");
    // Walks the object the way for-in does, asking for enumerable properties only, so length is
    // missing from the result.
    CPropertyIterator* names = JS_NewPropertyIterator(o.obj, PROP_ENUMERABLE, true, false, nullptr);
    std::string forIn;
    // Each name is owned by the loop and released in its step, after the text has been copied. The
    // iterator itself is freed separately once the loop ends.
    for (ScriptValue name = JsUndefined(); JS_PropertyIteratorNext(names, &name); ReleaseValue(name))
        forIn += JsDescribe(name) + ",";
    JS_FreePropertyIterator(names);
    EXPECT_EQ(forIn, "0,1,extra,");
    // The streamed message is evaluated only when the check fails, so errors_[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(errors_.empty()) << errors_[0];
}

} // namespace
