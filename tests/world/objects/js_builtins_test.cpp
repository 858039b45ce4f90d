// Conformance of the built-in objects' methods: Object, String, Array, Math, Boolean, Number,
// Date and JSON, each row a receiver, a method reached from the global object, arguments and
// the expected value or the exception's kind and message. Quirks of this runtime have rows of
// their own (UTF-16 positions, text-order sort, ties-to-even rounding, %g precision, stringify
// of a parsed array).
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "builtins/files/json_value.h"
#include "objects/js_runtime.h"
#include "world/objects/js_support.h"
#include "script/variable_names.h"
#include "vm/calls/builtin_table.h"
#include "vm/links/runtime_link.h"

namespace {

using Args = std::vector<ScriptValue>;

// Fixture that runs a built-in by its dotted path from the global object and flattens the outcome
// to one text, so that a table row can hold a value or an exception in the same expected column.
// SetUp loads the game after the JSON links are in, then each test makes its own values through
// the Js helpers.
class JsBuiltinsTest : public JsTest {
protected:
    void SetUp() override
    {
        JsTest::SetUp();
        JSON_InstallLinks();
        Load();
    }

    // Runs `method` with this = receiver (a value made fresh) and the arguments.
    std::string Do(ScriptValue receiver, const std::string& method, Args args = {})
    {
        // The arguments move into Call and the receiver is released here once it has run, so a
        // string passed as receiver must not be used by the caller afterwards. The outcome is
        // already text by then and does not depend on either.
        const JsOutcome outcome = Call(receiver, method, std::move(args));
        ReleaseValue(receiver);
        // A "!" marks an exception, followed by its kind and message, as in "!TypeError:
        // NoMessage". Without the mark, a method that returned such a text could not be told from
        // one that threw it.
        return outcome.thrown.empty() ? outcome.text : "!" + outcome.thrown;
    }
    ScriptValue Global() { return JsObject(g_VariableNames.globalObject); }

    ScriptValue ArrayOf(Args values) { return JsArrayOf(std::move(values)); }
    std::string Joined(const ScriptValue& array, Args separator = {})
    {
        // Reading an Array back through join brings in join's own treatment of cells: an undefined
        // element is an empty text with its separator, while a hole gives neither. [1, undefined,
        // 3] reads "1,,3" but [1, hole, 3] reads "1,3". Tests that must see the stored cells use
        // Cells instead.
        ScriptValue copy = array;
        return Do(copy, "Array.prototype.join", std::move(separator));
    }
};

// An unset value as an element makes a cell that is absent, which the runtime keeps apart from one
// that holds undefined. ArrayOf takes it like any other value.
ScriptValue Hole()
{
    ScriptValue v;
    SetUnset(v);
    return v;
}

// Positions and lengths are in UTF-16 units although the texts are UTF-8 bytes: in "a", U+00E9,
// "b" the "b" is byte 3 but indexOf answers 2. The same kinds of lookup are repeated near the end
// of a long text, where a wrong count of bytes per unit would add up.
TEST_F(JsBuiltinsTest, StringMethodsCountUtf16Units)
{
    // 'a', U+00E9 and U+1F600 a thousand times: 4,000 units, the astral ones at 4k + 2, 4k + 3.
    std::string mixed;
    // Each round adds 1 + 2 + 4 bytes but 1 + 1 + 2 units, so the text is 7,000 bytes long. Unit
    // 3997 is 4 * 999 + 1 and therefore U+00E9, code 233.
    for (int i = 0; i < 1000; ++i)
        mixed += "a\xC3\xA9\xF0\x9F\x98\x80";
    // The rows keep this pointer, so the string must not change or go away while they are in use.
    const char* const longText = mixed.c_str();
    const struct {
        // Some literals are written in two pieces because a hex escape takes every hex digit that
        // follows: "\x0B" joined directly to "a" would be read as one longer escape, not as two
        // characters.
        const char* text;
        const char* method;
        // A function rather than a list, because a row runs twice and each run hands its arguments
        // over. The lambdas must capture nothing in order to convert to this pointer type.
        Args (*args)();
        // A string result is compared as bytes, and half of a surrogate pair shows up as its own
        // three bytes: unit 0xD83D is ED A0 BD and 0xDE00 is ED B8 80. So slice(-3, -1) of the
        // long text takes units 3997 and 3998 and gives U+00E9 followed by ED A0 BD, the pair cut
        // in the middle.
        const char* expected;
    } rows[] = {
        {"abc", "charAt", [] { return Args{JsNumber(1)}; }, "b"},
        {"abc", "charAt", [] { return Args{JsNumber(3)}; }, ""},
        {"abc", "charAt", [] { return Args{JsNumber(-1)}; }, ""},
        {"abc", "charCodeAt", [] { return Args{JsNumber(5)}; }, "number:0"},
        {"\xF0\x9F\x98\x80", "charCodeAt", [] { return Args{JsNumber(0)}; }, "number:55357"},
        {"\xF0\x9F\x98\x80", "charCodeAt", [] { return Args{JsNumber(1)}; }, "number:56832"},
        {"a\xC3\xA9" "b", "indexOf", [] { return Args{JsString("b")}; }, "number:2"},
        {"hello", "indexOf", [] { return Args{JsString("l"), JsNumber(3)}; }, "number:3"},
        {"hello", "indexOf", [] { return Args{JsString(""), JsNumber(10)}; }, "number:5"},
        {"hello", "lastIndexOf", [] { return Args{JsString("lo")}; }, "number:3"},
        {"abxab", "lastIndexOf", [] { return Args{JsString("abc")}; }, "number:-1"},
        {"abcdef", "slice", [] { return Args{JsNumber(-2)}; }, "ef"},
        {"abcdef", "slice", [] { return Args{JsNumber(2), JsNumber(-1)}; }, "cde"},
        {"abcdef", "substring", [] { return Args{JsNumber(4), JsNumber(1)}; }, "bcd"},
        {"abcdef", "substring", [] { return Args{JsNumber(-3)}; }, "abcdef"},
        {"  a b  ", "trim", [] { return Args{}; }, "a b"},
        {"\x0B" "a ", "trim", [] { return Args{}; }, "\x0B" "a"},
        {"\xC3\x80\xC3\x89", "toLowerCase", [] { return Args{}; }, "\xC3\xA0\xC3\xA9"},
        {"\xD0\x90\xD0\x91", "toLowerCase", [] { return Args{}; }, "\xD0\xB0\xD0\xB1"},
        {"abc", "toUpperCase", [] { return Args{}; }, "ABC"},
        {"a", "localeCompare", [] { return Args{JsString("b")}; }, "number:-1"},
        {"a", "concat", [] { return Args{JsNumber(1), JsString("b")}; }, "a1b"},
        {"abc", "toLocaleUpperCase", [] { return Args{}; }, "!ReferenceError: unimplemented function"},
        {"abc", "valueOf", [] { return Args{}; }, "abc"},
        {longText, "charCodeAt", [] { return Args{JsNumber(3998)}; }, "number:55357"},
        {longText, "charCodeAt", [] { return Args{JsNumber(3999)}; }, "number:56832"},
        {longText, "charCodeAt", [] { return Args{JsNumber(3997)}; }, "number:233"},
        {longText, "charAt", [] { return Args{JsNumber(3998)}; }, "\xED\xA0\xBD"},
        {longText, "charAt", [] { return Args{JsNumber(4000)}; }, ""},
        {longText, "indexOf", [] { return Args{JsString("\xF0\x9F\x98\x80" "a"), JsNumber(3001)}; }, "number:3002"},
        {longText, "lastIndexOf", [] { return Args{JsString("a\xC3\xA9"), JsNumber(3999)}; }, "number:3996"},
        {longText, "slice", [] { return Args{JsNumber(-3), JsNumber(-1)}; }, "\xC3\xA9\xED\xA0\xBD"},
        {longText, "substring", [] { return Args{JsNumber(3995)}; }, "\xED\xB8\x80" "a\xC3\xA9\xF0\x9F\x98\x80"},
    };
    // Each row on a String object, and on the primitive as call.v runs the method.
    for (const auto& r : rows) {
        const std::string method = std::string("String.prototype.") + r.method;
        // Only a label for failure messages, cut to 12 bytes so that the 7,000 byte text is not
        // printed. The cut may fall inside a character, which does not matter here.
        const std::string receiver = std::string(r.text).substr(0, 12);
        EXPECT_EQ(Do(JsString(r.text), method, r.args()), r.expected) << receiver << "." << r.method;
        // This string belongs to the loop, unlike the one given to Do above, so it is released
        // here after the call. The arguments are made again because the first run has used up its
        // own.
        ScriptValue text = JsString(r.text);
        const JsOutcome onText = CallOnText(text, method, r.args());
        ReleaseValue(text);
        EXPECT_EQ(onText.thrown.empty() ? onText.text : "!" + onText.thrown, r.expected)
            << receiver << "." << r.method << " on the primitive";
    }
    EXPECT_EQ(Do(Global(), "String.fromCharCode", {JsNumber(72), JsNumber(105)}), "Hi");
    // The two units form a surrogate pair and must come out as the four bytes of U+1F600, not as
    // two sequences of three bytes each.
    EXPECT_EQ(Do(Global(), "String.fromCharCode", {JsNumber(0xD83D), JsNumber(0xDE00)}), "\xF0\x9F\x98\x80");
    // The text read back stops at the zero unit: 65, 0, 66 gives "A" and the 66 is not seen.
    EXPECT_EQ(Do(Global(), "String.fromCharCode", {JsNumber(65), JsNumber(0), JsNumber(66)}), "A");
    // The prototype object does not count as a string receiver, so valueOf throws instead of
    // answering an empty text.
    EXPECT_EQ(Do(JsObject(JS_StringPrototype), "String.prototype.valueOf"), "!TypeError: NoMessage");
}

TEST_F(JsBuiltinsTest, ArrayMethodsFollowTheirAlgorithms)
{
    EXPECT_EQ(Joined(ArrayOf({JsNumber(1), JsUndefined(), JsNumber(3)})), "1,,3");
    EXPECT_EQ(Joined(ArrayOf({JsNumber(1), Hole(), JsNumber(3)})), "1,3");
    // A separator that is passed as undefined is turned into its text; the comma is used just when
    // the argument is left out.
    EXPECT_EQ(Do(ArrayOf({JsNumber(1), JsNumber(2)}), "Array.prototype.join", {JsUndefined()}), "1undefined2");
    // Text order, and undefined last.
    ScriptValue a = ArrayOf({JsNumber(10), JsNumber(9), JsNumber(1)});
    EXPECT_EQ(Do(a, "Array.prototype.sort"), "object:Array");
    // Sorting is in place, so the same Array is read again. The elements compare as "1" < "10" <
    // "9"; numeric order would give 1,9,10.
    EXPECT_EQ(Joined(a), "1,10,9");
    ScriptValue b = ArrayOf({JsUndefined(), JsNumber(3), JsNumber(1)});
    Do(b, "Array.prototype.sort");
    // The comma at the end is the undefined element, moved behind 3 and joined as an empty text.
    EXPECT_EQ(Joined(b), "1,3,");
    // Passing undefined as the comparison function is an error here, not a request for the default
    // order, which applies when no argument is given.
    EXPECT_EQ(Do(ArrayOf({JsNumber(1)}), "Array.prototype.sort", {JsUndefined()}),
              "!TypeError: Could not call comparison function from Array.prototype.sort");
    // Equal elements: the quicksort alone would partition them 3,000 deep.
    Args many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(JsString("7"));
    ScriptValue equal = ArrayOf(std::move(many));
    // The row checks that the call returns with the Array; the order of equal texts would show
    // nothing.
    EXPECT_EQ(Do(equal, "Array.prototype.sort"), "object:Array");

    // The calls up to reverse work on one Array and each relies on what the last one left: [1],
    // then [1,2], then [1,2,3,4], pop and shift leave [2,3], unshift makes [0,2,3] and reverse
    // [3,2,0]. A step added in between changes the answers below it.
    ScriptValue pushed = ArrayOf({JsNumber(1)});
    EXPECT_EQ(Do(pushed, "Array.prototype.push", {JsNumber(2)}), "number:2");
    EXPECT_EQ(Do(pushed, "Array.prototype.push", {JsNumber(3), JsNumber(4)}), "number:4");
    EXPECT_EQ(Joined(pushed), "1,2,3,4");
    EXPECT_EQ(Do(pushed, "Array.prototype.pop"), "number:4");
    EXPECT_EQ(Do(pushed, "Array.prototype.shift"), "number:1");
    EXPECT_EQ(Do(pushed, "Array.prototype.unshift", {JsNumber(0)}), "number:3");
    EXPECT_EQ(Joined(pushed), "0,2,3");
    EXPECT_EQ(Do(pushed, "Array.prototype.reverse"), "object:Array");
    EXPECT_EQ(Joined(pushed), "3,2,0");
    ScriptValue sliced = Call(pushed, "Array.prototype.slice", {JsNumber(1)}).text == "object:Array" ? pushed : pushed;
    (void)sliced;
    ScriptValue spliced = ArrayOf({JsNumber(1), JsNumber(2), JsNumber(3), JsNumber(4)});
    // From index 1 two elements go out and "x" goes in, so 2 and 3 leave and [1,2,3,4] becomes
    // [1,x,4].
    Do(spliced, "Array.prototype.splice", {JsNumber(1), JsNumber(2), JsString("x")});
    EXPECT_EQ(Joined(spliced), "1,x,4");
    ScriptValue concatenated = ArrayOf({JsNumber(1)});
    ScriptValue tail = ArrayOf({JsNumber(3), JsNumber(4)});
    // concat answers with a new Array, and Do would reduce that to "object:Array". It is called
    // directly to keep the result, which must show the number 2 added as one element and the Array
    // tail spread into its two.
    ScriptValue joinedResult;
    SetUndefined(joinedResult);
    ScriptValue concat = At("Array.prototype.concat");
    ScriptValue concatArgs[2] = {JsNumber(2), tail};
    JS_CallValue(concatenated.obj, &joinedResult, &concat, 2, concatArgs);
    EXPECT_EQ(Joined(joinedResult), "1,2,3,4");
    // Elements are compared without conversion, so the text "1" does not match the number 1.
    EXPECT_EQ(Do(ArrayOf({JsString("1")}), "Array.prototype.indexOf", {JsNumber(1)}), "number:-1");
    // A start of -1 finds nothing in this runtime, although the element sought is at index 0.
    EXPECT_EQ(Do(ArrayOf({JsNumber(1)}), "Array.prototype.indexOf", {JsNumber(1), JsNumber(-1)}), "number:-1");
    // On an empty Array the callback has nothing to run on, so any callable object will do and the
    // Object constructor serves. every answers true, some false, and reduce without a starting
    // value leaves the result unset instead of throwing.
    EXPECT_EQ(Do(ArrayOf({}), "Array.prototype.every", {JsObject(JS_ObjectConstructor.obj)}), "true");
    EXPECT_EQ(Do(ArrayOf({}), "Array.prototype.some", {JsObject(JS_ObjectConstructor.obj)}), "false");
    EXPECT_EQ(Do(ArrayOf({}), "Array.prototype.reduce", {JsObject(JS_ObjectConstructor.obj)}), "unset");
    // The callback is checked before the walk: a number is refused even though the Array has no
    // element to call it for.
    EXPECT_EQ(Do(ArrayOf({}), "Array.prototype.forEach", {JsNumber(1)}),
              "!TypeError: Could not call comparison function from Array.prototype.forEach");
    EXPECT_EQ(Do(Global(), "Array.prototype.indexOf", {JsNumber(1)}), "!TypeError: NoMessage");
    // "length" cuts and extends.
    ScriptValue five = ArrayOf({JsNumber(1), JsNumber(2), JsNumber(3), JsNumber(4), JsNumber(5)});
    ScriptValue two = JsNumber(2);
    JS_Put(five.obj, &two, "length", false);
    EXPECT_EQ(Joined(five), "1,2");
    ScriptValue ten = JsNumber(10);
    JS_Put(five.obj, &ten, "length", false);
    // Unset before the read, so that "undefined" can only come from the read itself. Index 9 is
    // the last one of the Array stretched from 2 to 10, and it reads as undefined, not as a
    // missing element.
    ScriptValue element;
    SetUnset(element);
    JS_Get(five.obj, &element, "9");
    EXPECT_EQ(JsDescribe(element), "undefined");
}

// What the accessors of the element-moving rows saw, in order.
std::string s_accessLog;

template <int I>
void LoggedGet(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    s_accessLog += "get" + std::to_string(I) + " ";
    SetReal(*result, 100 + I);
}

template <int I>
void LoggedSet(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    s_accessLog += "set" + std::to_string(I) + "=" + (argc > 0 ? JsDescribe(args[0]) : "") + " ";
}

template <int I>
void DefineLoggedAccessor(QNObjectBase* o)
{
    ScriptValue descriptor;
    JS_SetObject(&descriptor, JS_NewBuiltinAccessor(LoggedGet<I>, LoggedSet<I>));
    // Configurable, because some moves have to delete the accessor: pop on the array-like object
    // reads element 3 through its getter and then removes the cell.
    descriptor.flags = PROP_ENUMERABLE | PROP_CONFIGURABLE;
    JS_DefineOwnProperty(o, std::to_string(I).c_str(), &descriptor, false);
}

// The own cells of 0 .. length + 1 as stored, no getter called: "hole" for none, "get/set"
// for an accessor.
std::string Cells(QNObjectBase* o)
{
    ScriptValue length;
    JS_GetOwnProperty(o, &length, "length");
    const bool accessor = JS_IsAccessorCell(&length);
    // On an Array "length" is itself an accessor cell, so the count comes from the element store
    // and nothing has to be called. On the array-like object it is an ordinary number property.
    const uint32_t n = accessor ? JS_ElementStore(o)->slotCount : uint32_t(JS_NumberOf(&length));
    std::string out = "len " + std::to_string(n) + ":";
    // Two cells past the end are looked at as well, so that an element which a shrinking move left
    // behind on an object would show up as something other than a hole.
    for (uint32_t i = 0; i < n + 2; ++i) {
        ScriptValue cell;
        JS_GetOwnProperty(o, &cell, std::to_string(i).c_str());
        if (accessor && i >= n && ValueKind(cell) == VALUE_UNDEFINED)
            break;   // an Array reads undefined past its length
        // The order of the tests matters: a missing cell and an accessor are named for what they
        // are, and only a stored value goes on to JsDescribe.
        out += " " + (ValueKind(cell) == VALUE_UNSET ? "hole" : JS_IsAccessorCell(&cell) ? "get/set" : JsDescribe(cell));
    }
    return out;
}

// shift, pop, push, unshift, splice, reverse and join over plain Arrays, Arrays with holes, an Array with
// an accessor element, a non-extensible Array and an array-like object with accessors: the
// result, the cells afterwards and every getter and setter call, in order.
TEST_F(JsBuiltinsTest, ElementMovesKeepTheirResultsCellsAndAccessorCalls)
{
    // These are makers, not values. The methods change their receiver, so the loop below builds a
    // new one for each call.
    const auto plain = [this] { return ArrayOf({JsNumber(1), JsString("two"), JsNumber(3), JsUndefined(), JsNumber(5)}); };
    // The rows show where holes survive: push, pop and unshift leave them as holes, whereas shift
    // and reverse store undefined in the places that a hole was moved to.
    const auto holes = [this] { return ArrayOf({JsNumber(1), Hole(), JsNumber(3), Hole()}); };
    const auto withAccessor = [this] {
        ScriptValue a = ArrayOf({JsNumber(1), JsNumber(2), JsNumber(3), JsNumber(4)});
        DefineLoggedAccessor<1>(a.obj);
        return a;
    };
    const auto closed = [this] {
        ScriptValue a = ArrayOf({JsNumber(1), JsUndefined(), JsNumber(3)});
        // Clearing the flag directly stops new cells from being added and leaves the present ones
        // as they are. "length" can still grow: push of two items onto three answers 5, with
        // undefined in the two places where the items were refused.
        a.obj->flags &= ~OBJECT_FLAG_EXTENSIBLE;
        return a;
    };
    // Cells that a longer "length" made.
    const auto stretched = [this] {
        ScriptValue a = ArrayOf({JsNumber(1), JsNumber(2)});
        ScriptValue four = JsNumber(4);
        // Elements 2 and 3 come from raising the length and not from a value. They hold undefined
        // and are no holes, so join writes a separator for them: "1-2--".
        JS_Put(a.obj, &four, "length", false);
        return a;
    };
    // A plain object takes the element-by-element steps, and accessors at 1 and 3 reveal their
    // order. Inserting x and y at 1 moves from the end backwards: get3 puts 103 at 5, the 3 goes
    // to 4, get1 gives 101 to the setter of 3, then x goes to the setter of 1 and y is stored at
    // 2. unshift is expected to throw, with cells and log untouched.
    const auto arrayLike = [] {
        QNObjectBase* o = JS_NewPlainObject();
        o->AddReal("length", 4, 7);
        o->AddReal("0", 1, 7);
        DefineLoggedAccessor<1>(o);
        o->AddReal("2", 3, 7);
        DefineLoggedAccessor<3>(o);
        return JsObject(o);
    };
    const std::vector<std::pair<const char*, std::function<ScriptValue()>>> receivers = {
        {"plain", plain}, {"stretched", stretched}, {"holes", holes}, {"accessor", withAccessor}, {"closed", closed}, {"array-like", arrayLike}};
    // The four splices differ in the way the tail moves: one out and none in, none out and two in,
    // three out and one in, and a start counted from the end with a count that runs past it. For
    // the last, -2 on five elements starts at 3 and the count 9 is cut to 2.
    const struct {
        const char* method;
        Args (*args)();
    } calls[] = {
        {"shift", [] { return Args{}; }},
        {"pop", [] { return Args{}; }},
        {"push", [] { return Args{JsNumber(9), JsString("x")}; }},
        {"unshift", [] { return Args{JsNumber(9), JsNumber(8)}; }},
        {"splice", [] { return Args{JsNumber(1), JsNumber(1)}; }},
        {"splice", [] { return Args{JsNumber(1), JsNumber(0), JsString("x"), JsString("y")}; }},
        {"splice", [] { return Args{JsNumber(0), JsNumber(3), JsString("z")}; }},
        {"splice", [] { return Args{JsNumber(-2), JsNumber(9)}; }},
        {"reverse", [] { return Args{}; }},
        {"join", [] { return Args{JsString("-")}; }},
    };
    // All rows are gathered into one text and compared once. The lines follow the order of
    // receivers and then of calls, 6 times 10, so a new call needs a line in each receiver's block
    // of the expected text.
    std::string seen;
    for (const auto& [name, make] : receivers)
        for (const auto& c : calls) {
            ScriptValue receiver = make();
            ScriptValue function = At(std::string("Array.prototype.") + c.method);
            Args args = c.args();
            ScriptValue result;
            // Starts as a number, not undefined, so that a method which must answer undefined has
            // to write it: pop on the stretched Array would otherwise read "number:0".
            SetReal(result, 0.0);
            // Cleared after the receiver is made and just before the call, so the log holds the
            // accesses of this call alone. Cells adds nothing to it, as it calls no accessor.
            s_accessLog.clear();
            JS_CallValue(receiver.obj, &result, &function, int(args.size()), args.data());
            // A removed part comes back as an Array of its own: its cells too.
            const std::string answer = Exception_Thrown ? "threw" : JS_IsArray(JS_ObjectOf(&result)) && result.obj != receiver.obj
                                                                     ? "[" + Cells(result.obj) + "]"
                                                                     : JsDescribe(result);
            seen += std::string(name) + " " + c.method + ": " + answer + " | " + Cells(receiver.obj) + " | " + s_accessLog + "\n";
            // JS_CallValue leaves an exception in these globals. Unless they are reset, the rows
            // after the array-like unshift would all be reported as "threw".
            ReleaseValue(Exception_Value);
            Exception_Thrown = 0;
            Exception_Pending = 0;
            for (ScriptValue& a : args)
                ReleaseValue(a);
            ReleaseValue(result);
            ReleaseValue(function);
            ReleaseValue(receiver);
        }
    // The answers of the element-by-element walk through [[Get]], [[Put]] and [[Delete]].
    EXPECT_EQ(seen,
        "plain shift: number:1 | len 4: two number:3 undefined number:5 | \n"
        "plain pop: number:5 | len 4: number:1 two number:3 undefined | \n"
        "plain push: number:7 | len 7: number:1 two number:3 undefined number:5 number:9 x | \n"
        "plain unshift: number:7 | len 7: number:9 number:8 number:1 two number:3 undefined number:5 | \n"
        "plain splice: [len 1: two] | len 4: number:1 number:3 undefined number:5 | \n"
        "plain splice: [len 0:] | len 7: number:1 x y two number:3 undefined number:5 | \n"
        "plain splice: [len 3: number:1 two number:3] | len 3: z undefined number:5 | \n"
        "plain splice: [len 2: undefined number:5] | len 3: number:1 two number:3 | \n"
        "plain reverse: object:Array | len 5: number:5 undefined number:3 two number:1 | \n"
        "plain join: 1-two-3--5 | len 5: number:1 two number:3 undefined number:5 | \n"
        "stretched shift: number:1 | len 3: number:2 undefined undefined | \n"
        "stretched pop: undefined | len 3: number:1 number:2 undefined | \n"
        "stretched push: number:6 | len 6: number:1 number:2 undefined undefined number:9 x | \n"
        "stretched unshift: number:6 | len 6: number:9 number:8 number:1 number:2 undefined undefined | \n"
        "stretched splice: [len 1: number:2] | len 3: number:1 undefined undefined | \n"
        "stretched splice: [len 0:] | len 6: number:1 x y number:2 undefined undefined | \n"
        "stretched splice: [len 3: number:1 number:2 undefined] | len 2: z undefined | \n"
        "stretched splice: [len 2: undefined undefined] | len 2: number:1 number:2 | \n"
        "stretched reverse: object:Array | len 4: undefined undefined number:2 number:1 | \n"
        "stretched join: 1-2-- | len 4: number:1 number:2 undefined undefined | \n"
        "holes shift: number:1 | len 3: undefined number:3 undefined | \n"
        "holes pop: undefined | len 3: number:1 hole number:3 | \n"
        "holes push: number:6 | len 6: number:1 hole number:3 hole number:9 x | \n"
        "holes unshift: number:6 | len 6: number:9 number:8 number:1 hole number:3 hole | \n"
        "holes splice: [len 0:] | len 3: number:1 number:3 undefined | \n"
        "holes splice: [len 0:] | len 6: number:1 x y undefined number:3 hole | \n"
        "holes splice: [len 3: number:1 undefined number:3] | len 2: z undefined | \n"
        "holes splice: [len 1: number:3] | len 2: number:1 hole | \n"
        "holes reverse: object:Array | len 4: undefined number:3 undefined number:1 | \n"
        "holes join: 1-3- | len 4: number:1 hole number:3 hole | \n"
        "accessor shift: number:1 | len 3: number:101 get/set number:4 | get1 set1=number:3 \n"
        "accessor pop: number:4 | len 3: number:1 get/set number:3 | \n"
        "accessor push: number:6 | len 6: number:1 get/set number:3 number:4 number:9 x | \n"
        "accessor unshift: number:6 | len 6: number:9 number:8 number:1 get/set number:3 number:4 | \n"
        "accessor splice: [len 1: number:101] | len 3: number:1 get/set number:4 | get1 set1=number:3 \n"
        "accessor splice: [len 0:] | len 6: number:1 get/set y number:101 number:3 number:4 | get1 set1=x \n"
        "accessor splice: [len 3: number:1 number:101 number:3] | len 2: z get/set | get1 set1=number:4 \n"
        "accessor splice: [len 2: number:3 number:4] | len 2: number:1 get/set | \n"
        "accessor reverse: object:Array | len 4: number:4 get/set number:101 number:1 | get1 set1=number:3 \n"
        "accessor join: 1-101-3-4 | len 4: number:1 get/set number:3 number:4 | get1 \n"
        "closed shift: number:1 | len 2: undefined undefined | \n"
        "closed pop: number:3 | len 2: number:1 undefined | \n"
        "closed push: number:5 | len 5: number:1 undefined number:3 undefined undefined | \n"
        "closed unshift: number:5 | len 5: number:9 number:8 number:1 undefined number:3 | \n"
        "closed splice: [len 1: undefined] | len 2: number:1 undefined | \n"
        "closed splice: [len 0:] | len 5: number:1 undefined y undefined undefined | \n"
        "closed splice: [len 3: number:1 undefined number:3] | len 1: z | \n"
        "closed splice: [len 2: undefined number:3] | len 1: number:1 | \n"
        "closed reverse: object:Array | len 3: number:3 undefined number:1 | \n"
        "closed join: 1--3 | len 3: number:1 undefined number:3 | \n"
        "array-like shift: number:1 | len 3: number:101 get/set number:103 hole hole | get1 set1=number:3 get3 \n"
        "array-like pop: number:103 | len 3: number:1 get/set number:3 hole hole | get3 \n"
        "array-like push: number:6 | len 6: number:1 get/set number:3 get/set number:9 x hole hole | \n"
        "array-like unshift: threw | len 4: number:1 get/set number:3 get/set hole hole | \n"
        "array-like splice: [len 1: number:101] | len 3: number:1 get/set number:103 hole hole | get1 set1=number:3 get3 \n"
        "array-like splice: [len 0:] | len 6: number:1 get/set y get/set number:3 number:103 hole hole | get3 get1 set3=number:101 set1=x \n"
        "array-like splice: [len 3: number:1 number:101 number:3] | len 2: z get/set hole hole | get1 get3 set1=number:103 \n"
        "array-like splice: [len 2: number:3 number:103] | len 2: number:1 get/set hole hole | get3 \n"
        "array-like reverse: object:Object | len 4: number:103 get/set number:101 get/set hole hole | get3 set3=number:1 get1 set1=number:3 \n"
        "array-like join: 1-101-3-103 | len 4: number:1 get/set number:3 get/set hole hole | get1 get3 \n");
}

// The delete operation of an Array that takes the element-by-element steps: the default one,
// reached through a hook of its own.
void DeleteByDefault(QNObjectBase* object, ScriptValue* out, const char* name, bool strict)
{
    JS_DefaultDelete(object, out, name, strict);
}

// After each way of changing an Array, a longer "length" shows holes below the capacity the
// Array counts and undefined cells from it on (join writes no separator after a hole). Every
// Array starts as a game's literal [1 .. n] does (a store of 8 cells at least); each row runs
// on a plain Array, whose methods move its cells in place, and on one whose own delete
// operation sends every method through [[Get]], [[Put]] and the put of "length".
TEST_F(JsBuiltinsTest, ALongerLengthShowsTheCapacityTheStepsLeave)
{
    int32_t index = -1;
    // Looks up the built-in that makes an Array literal, so the test starts from the same store as
    // a game does. The assertion stops the test here, since the pointer fetched next is called
    // without another check.
    ASSERT_TRUE(Function_Find("@@NewArray@@", &index));
    BuiltinFn newArray = nullptr;
    Function_GetInfo(index, nullptr, &newArray, nullptr, nullptr);
    const auto literal = [&](int n, bool generic) {
        Args items;
        for (int i = 1; i <= n; ++i)
            items.push_back(JsNumber(i));
        ScriptValue array;
        SetUndefined(array);
        newArray(&array, nullptr, nullptr, n, items.data());
        // The hook is replaced after the Array has been filled, so both kinds begin with the same
        // cells and capacity and differ just in the path that later methods take.
        if (generic)
            array.obj->deleteProperty = DeleteByDefault;
        return array;
    };
    // Unlike Do, this gives back the value itself, which the caller has to keep or drop. The
    // arguments are released here and must not be used after the call.
    const auto invoke = [this](const ScriptValue& receiver, const char* method, Args args) {
        ScriptValue function = At(std::string("Array.prototype.") + method);
        ScriptValue result;
        SetUndefined(result);
        JS_CallValue(receiver.obj, &result, &function, int(args.size()), args.data());
        for (ScriptValue& a : args)
            ReleaseValue(a);
        ReleaseValue(function);
        return result;
    };
    const auto drop = [](ScriptValue v) { ReleaseValue(v); };
    // Changes the Array and gives the one whose length is raised.
    using Change = std::function<ScriptValue(const ScriptValue&)>;
    // Packs several method calls into one Change that answers with the same Array. The list of
    // steps is copied into the closure because the parameter ends with this call, while invoke and
    // drop are locals that outlive the rows and can be held by reference. Arguments are made at
    // each run, as a row runs twice.
    const auto calls = [&](std::vector<std::pair<const char*, std::function<Args()>>> steps) -> Change {
        return [&invoke, &drop, steps](const ScriptValue& a) {
            for (const auto& [method, args] : steps)
                drop(invoke(a, method, args()));
            return a;
        };
    };
    const auto none = [] { return Args{}; };
    const struct {
        const char* name;
        int items;
        Change change;
        double length;   // 0: not raised by the game
        // The number of separators tells holes from undefined cells. The Array that splice
        // returned holds 2 to 6 and is raised to 8: eight cells without a hole would give seven
        // separators, but six are expected, so one cell, index 5, is a hole and the counted
        // capacity is 6. After pop the length 6 gives all five, so no hole is left.
        const char* joined;
    } rows[] = {
        {"pop", 3, calls({{"pop", none}}), 6, "1|2||||"},
        {"shift", 3, calls({{"shift", none}}), 6, "2|3||||"},
        {"splice remove", 3, calls({{"splice", [] { return Args{JsNumber(1), JsNumber(1)}; }}}), 6, "1|3||||"},
        {"splice insert", 3, calls({{"splice", [] { return Args{JsNumber(1), JsNumber(0), JsString("x")}; }}}), 6,
         "1|x|2|3||"},
        {"splice fewer in", 3, calls({{"splice", [] { return Args{JsNumber(0), JsNumber(2), JsString("z")}; }}}), 5,
         "z|3|||"},
        {"splice as many in", 3, calls({{"splice", [] { return Args{JsNumber(1), JsNumber(1), JsString("x")}; }}}),
         5, "1|x|3||"},
        {"push of two", 3, calls({{"push", [] { return Args{JsNumber(4), JsNumber(5)}; }}}), 7, "1|2|3|4|5||"},
        {"push of one after pop", 3, calls({{"pop", none}, {"push", [] { return Args{JsNumber(9)}; }}}), 5,
         "1|2|9||"},
        {"unshift after pop", 3, calls({{"pop", none}, {"unshift", [] { return Args{JsNumber(0)}; }}}), 5,
         "0|1|2||"},
        {"splice's own Array", 6,
         [&invoke](const ScriptValue& a) { return invoke(a, "splice", {JsNumber(1), JsNumber(5)}); }, 8,
         "2|3|4|5|6||"},
        {"slice's own Array", 3,
         [&invoke](const ScriptValue& a) { return invoke(a, "slice", {JsNumber(0), JsNumber(2)}); }, 4, "1|2||"},
        // Sealed: the items are refused and only the put of "length" raises it.
        {"push of two, sealed after pop", 3,
         [&invoke, &drop](const ScriptValue& a) {
             drop(invoke(a, "pop", {}));
             a.obj->flags &= ~OBJECT_FLAG_EXTENSIBLE;
             drop(invoke(a, "push", {JsNumber(7), JsNumber(8)}));
             return a;
         },
         0, "1|2||"},
    };
    for (const auto& row : rows)
        for (const bool generic : {false, true}) {
            ScriptValue a = literal(row.items, generic);
            // For most rows this is the Array passed in; for the rows on a method's own Array it
            // is the one that splice or slice returned, and that one has its length raised.
            ScriptValue changed = row.change(a);
            if (row.length > 0) {
                ScriptValue length = JsNumber(row.length);
                JS_Put(changed.obj, &length, "length", false);
            }
            EXPECT_EQ(Joined(changed, {JsString("|")}), std::string(row.joined)) << row.name << (generic ? " (steps)" : " (in place)");
            // Just an Array that a method returned is a value apart from the literal; otherwise
            // both names stand for the same object, which is released below.
            if (changed.obj != a.obj)
                ReleaseValue(changed);
            ReleaseValue(a);
        }
}

TEST_F(JsBuiltinsTest, ObjectFunctionsListDefineAndFreeze)
{
    QNObjectBase* o = JS_NewPlainObject();
    o->AddReal("a", 1, 7);
    o->AddReal("b", 2, 7);
    // Added as writable alone and so not enumerable: Object.keys must count 2 names while
    // Object.getOwnPropertyNames counts 3.
    o->AddReal("c", 3, PROP_WRITABLE);
    g_VariableNames.globalObject->AddObject("probe", o, 7);
    EXPECT_EQ(Do(Global(), "Object.keys", {JsObject(o)}), "object:Array");
    // Do tells only that an Array came back. To check how many names it holds, the function is
    // called again directly and the length is read from the result.
    ScriptValue keys;
    SetUndefined(keys);
    ScriptValue keysFunction = At("Object.keys");
    ScriptValue arg = JsObject(o);
    JS_CallValue(nullptr, &keys, &keysFunction, 1, &arg);
    ScriptValue length;
    SetUnset(length);
    JS_Get(keys.obj, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:2");
    ScriptValue names = At("Object.getOwnPropertyNames");
    JS_CallValue(nullptr, &keys, &names, 1, &arg);
    JS_Get(keys.obj, &length, "length");
    EXPECT_EQ(JsDescribe(length), "number:3");

    EXPECT_EQ(Do(JsObject(o), "Object.prototype.hasOwnProperty", {JsString("c")}), "true");
    // This method answers with the number 1, whereas hasOwnProperty in the row above answers with
    // a boolean.
    EXPECT_EQ(Do(JsObject(o), "Object.prototype.propertyIsEnumerable", {JsString("a")}), "number:1");
    EXPECT_EQ(Do(JsObject(o), "Object.prototype.isPrototypeOf", {JsObject(o)}), "false");
    EXPECT_EQ(Do(JsObject(JS_ObjectPrototype), "Object.prototype.isPrototypeOf", {JsObject(o)}), "true");
    EXPECT_EQ(Do(JsString("x"), "Object.prototype.toString"), "[object String]");
    EXPECT_EQ(Do(Global(), "Object.defineProperty", {JsNumber(1), JsString("a"), JsObject(o)}), "!TypeError: NoMessage");
    EXPECT_EQ(Do(Global(), "Object.getPrototypeOf", {JsObject(o)}), "object:[[Object]]");
    EXPECT_EQ(Do(Global(), "Object.freeze", {JsObject(o)}), "object:Object");
    EXPECT_EQ(Do(Global(), "Object.isFrozen", {JsObject(o)}), "true");
    EXPECT_EQ(Do(Global(), "Object.isExtensible", {JsObject(o)}), "false");
    ScriptValue nine = JsNumber(9);
    // Freezing comes after the other checks on this object because it cannot be undone. The put is
    // now refused, which shows as a return value of 0.
    EXPECT_EQ(JS_Put(o, &nine, "a", false), 0);
    QNObjectBase* created = ObjectAt("Object");
    (void)created;
    EXPECT_EQ(Do(Global(), "Object.create", {JsNull()}), "object:Object");
}

TEST_F(JsBuiltinsTest, MathBooleanAndNumberAnswers)
{
    const ScriptValue nan = JsNumber(std::nan(""));
    // Rounding sends ties to the even neighbour, 2.5 to 2 and 3.5 to 4, and the answer is held in
    // 32 signed bits: 3e9 and NaN both come out as -2147483648. pow follows its own special cases,
    // with NaN to the power 0 giving 1 and 1 to the power infinity giving NaN.
    const struct {
        const char* function;
        Args (*args)();
        // The Date rows count milliseconds. Year 99 is taken as 1999, so 31 December is one day
        // (86400000) before 946684800000; with no arguments the answer is the start of 1900. An
        // offset of +01:00 takes 3600000 off the same local time, and a text that is no date
        // parses as 0, not NaN.
        const char* expected;
    } rows[] = {
        {"Math.max", [] { return Args{}; }, "number:-inf"},
        {"Math.min", [] { return Args{}; }, "number:inf"},
        {"Math.max", [] { return Args{JsNumber(1), JsNumber(std::nan("")), JsNumber(3)}; }, "number:NaN"},
        {"Math.abs", [] { return Args{}; }, "number:NaN"},
        {"Math.atan2", [] { return Args{JsNumber(1)}; }, "number:NaN"},
        {"Math.pow", [] { return Args{JsNumber(std::nan("")), JsNumber(0)}; }, "number:1"},
        {"Math.pow", [] { return Args{JsNumber(-8), JsNumber(1.0 / 3)}; }, "number:NaN"},
        {"Math.pow", [] { return Args{JsNumber(-0.0), JsNumber(-3)}; }, "number:-inf"},
        {"Math.pow", [] { return Args{JsNumber(1), JsNumber(INFINITY)}; }, "number:NaN"},
        {"Math.round", [] { return Args{JsNumber(2.5)}; }, "number:2"},
        {"Math.round", [] { return Args{JsNumber(3.5)}; }, "number:4"},
        {"Math.round", [] { return Args{JsNumber(-0.5)}; }, "number:0"},
        {"Math.round", [] { return Args{JsNumber(3e9)}; }, "number:-2147483648"},
        {"Math.round", [] { return Args{JsNumber(std::nan(""))}; }, "number:-2147483648"},
        {"Boolean", [] { return Args{}; }, "false"},
        {"Boolean", [] { return Args{JsString("")}; }, "false"},
        {"Number", [] { return Args{}; }, "number:0"},
        {"Date.UTC", [] { return Args{JsNumber(2000), JsNumber(0), JsNumber(1)}; }, "number:946684800000"},
        {"Date.UTC", [] { return Args{JsNumber(99), JsNumber(11), JsNumber(31)}; }, "number:946598400000"},
        {"Date.UTC", [] { return Args{}; }, "number:-2208988800000"},
        {"Date.parse", [] { return Args{JsString("2000-01-01T00:00:00.000+01:00")}; }, "number:946681200000"},
        {"Date.parse", [] { return Args{JsString("2000-01-01")}; }, "number:946684800000"},
        {"Date.parse", [] { return Args{JsString("abc")}; }, "number:0"},
    };
    (void)nan;
    for (const auto& r : rows)
        EXPECT_EQ(Do(Global(), r.function, r.args()), r.expected) << r.function;
    ScriptValue leap = At("Date.UTC");
    // Months count from 0, so these are 1 March and 1 February 2000. Their distance must be 29
    // days, as 2000 is a leap year.
    ScriptValue march[3] = {JsNumber(2000), JsNumber(2), JsNumber(1)}, feb[3] = {JsNumber(2000), JsNumber(1), JsNumber(1)};
    ScriptValue t1, t2;
    SetUndefined(t1);
    SetUndefined(t2);
    JS_CallValue(nullptr, &t1, &leap, 3, march);
    JS_CallValue(nullptr, &t2, &leap, 3, feb);
    EXPECT_EQ(t1.real - t2.real, 29 * 86400000.0);

    // These rows fix the formats of this runtime: exponents have at least two digits ("1.23e+02"),
    // and toPrecision(5) pads 123 to "123.00" but -123 just to "-123.0", while 1.5 with 4 digits
    // stays "1.5". toString with a second argument ignores the radix and gives "255".
    const struct {
        double value;
        const char* method;
        Args (*args)();
        const char* expected;
    } numbers[] = {
        {255, "toString", [] { return Args{JsNumber(16)}; }, "ff"},
        {255, "toString", [] { return Args{JsNumber(2)}; }, "11111111"},
        {-255, "toString", [] { return Args{JsNumber(16)}; }, "-ff"},
        {0.5, "toString", [] { return Args{JsNumber(2)}; }, "0.1"},
        {-2.5, "toString", [] { return Args{JsNumber(2)}; }, "-10.1"},
        {255, "toString", [] { return Args{JsNumber(37)}; },
         "!RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {255, "toString", [] { return Args{JsNumber(16), JsNumber(1)}; }, "255"},
        {1e21, "toFixed", [] { return Args{JsNumber(2)}; }, "1e+21"},
        {1.005, "toFixed", [] { return Args{JsNumber(0)}; }, "1"},
        {1, "toFixed", [] { return Args{JsNumber(21)}; },
         "!RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {123.456, "toExponential", [] { return Args{JsNumber(2)}; }, "1.23e+02"},
        {123.456, "toExponential", [] { return Args{}; }, "1.23456e+02"},
        {123, "toPrecision", [] { return Args{JsNumber(5)}; }, "123.00"},
        {1.5, "toPrecision", [] { return Args{JsNumber(4)}; }, "1.5"},
        {-123, "toPrecision", [] { return Args{JsNumber(5)}; }, "-123.0"},
        {1e300, "toPrecision", [] { return Args{JsNumber(20)}; }, "1.0000000000000000525e+300"},
        {1, "toPrecision", [] { return Args{JsNumber(0)}; },
         "!RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(Do(JsNumber(n.value), std::string("Number.prototype.") + n.method, n.args()), n.expected)
            << n.value << "." << n.method;
    // (0.1).toString(3) never reaches a zero fraction: it stops at the text limit.
    EXPECT_EQ(Do(JsNumber(0.1), "Number.prototype.toString", {JsNumber(3)}).size(), 1279u);
    EXPECT_EQ(Do(JsObject(JS_BooleanPrototype), "Boolean.prototype.valueOf"), "false");
    EXPECT_EQ(Do(JsObject(JS_ErrorPrototype), "Error.prototype.toString"), "!TypeError: NoMessage");
}

TEST_F(JsBuiltinsTest, DatesAndJSONTexts)
{
    ScriptValue date = At("Date");
    const struct {
        double time;
        const char* text;
    } iso[] = {{0, "1970-01-01T00:00:00.000Z"}, {946684800000.0, "2000-01-01T00:00:00.000Z"}, {-1, "1969-12-31T23:59:59.999Z"}};
    for (const auto& r : iso) {
        ScriptValue made;
        SetUndefined(made);
        ScriptValue t = JsNumber(r.time);
        // Runs the constructor as `new Date(t)` would. Calling Date as a plain function is no way
        // to get one, as a row below expects that to throw.
        static_cast<CScriptRef*>(date.obj)->construct(&made, JS_AsInstance(date.obj), nullptr, 1, &t);
        EXPECT_EQ(Do(made, "Date.prototype.toISOString"), r.text);
    }
    ScriptValue invalid;
    SetUndefined(invalid);
    // A Date can be made from NaN without an error; it is the conversion to ISO text that throws.
    ScriptValue nanTime = JsNumber(std::nan(""));
    static_cast<CScriptRef*>(date.obj)->construct(&invalid, JS_AsInstance(date.obj), nullptr, 1, &nanTime);
    EXPECT_EQ(Do(invalid, "Date.prototype.toISOString"), "!RangeError: NoMessage");
    EXPECT_EQ(Do(Global(), "Date"), "!ReferenceError: unimplemented function");
    const std::string now = Do(Global(), "Date.now");
    // The first seven characters, "number:", are cut off before the conversion. The clock answers
    // in whole seconds, so the milliseconds must be a multiple of 1000.
    EXPECT_EQ(std::fmod(std::stod(now.substr(7)), 1000.0), 0.0);

    const struct {
        const char* text;
        const char* expected;
    } parsed[] = {
        {"[1,2,3]", "{ }"},   // parsed elements are not enumerable
        {"{\"a\":true,\"b\":null}", "{ \"a\": 1.000000, \"b\": null }"},
        {"3000000000", "3000000000.000000"},
        {"null", "null"},
        {"\"\\u00e9\"", "\"\xC3\xA9\""},
    };
    for (const auto& p : parsed) {
        ScriptValue value;
        SetUndefined(value);
        ScriptValue parse = At("JSON.parse");
        ScriptValue text = JsString(p.text);
        JS_CallValue(nullptr, &value, &parse, 1, &text);
        // The source text is released before the value is written out, so the parsed value has to
        // stand without it.
        ReleaseValue(text);
        EXPECT_EQ(Do(Global(), "JSON.stringify", {value}), p.expected) << p.text;
    }
    EXPECT_EQ(Do(Global(), "JSON.parse", {JsString("1 x")}),
              "!SyntaxError: JSON.parse - unexpected non-whitespace character at pos 2 of input");
    EXPECT_EQ(Do(Global(), "JSON.parse", {JsString("")}), "!SyntaxError: JSON.parse - error parsing input data");
    // An object that contains itself is written as null where it recurs.
    QNObjectBase* loop = JS_NewPlainObject();
    loop->AddObject("self", loop, 7);
    loop->AddReal("n", 1, 7);
    // Were the recurrence not noticed, writing this object would never end. Just the part for
    // "self" is checked, not the layout of the whole text.
    const std::string looped = Do(Global(), "JSON.stringify", {JsObject(loop)});
    EXPECT_NE(looped.find("\"self\": null"), std::string::npos) << looped;
}


// Adds two helpers to the built-ins fixture: Rx makes a pattern object through the global RegExp
// function, and Text turns a result Array into one line. The string methods and exec then take
// these objects as arguments or receiver.
class JsRegExpTest : public JsBuiltinsTest {
protected:
    ScriptValue Rx(const char* pattern, const char* flags = nullptr)
    {
        ScriptValue rx;
        SetUndefined(rx);
        ScriptValue constructor = At("RegExp");
        // Without flags the argument is undefined and not an empty text. An exception raised by
        // the constructor is not looked at here, so malformed patterns and flags are tested
        // through Do.
        ScriptValue args[2] = {JsString(pattern), flags ? JsString(flags) : JsUndefined()};
        JS_CallValue(nullptr, &rx, &constructor, 2, args);
        ReleaseValue(args[0]);
        ReleaseValue(args[1]);
        return rx;
    }
    std::string Text(const ScriptValue& v)
    {
        ScriptValue copy = v;
        // A bar in place of the comma keeps fields apart even when the text that was split has
        // commas in it.
        return Do(copy, "Array.prototype.join", {JsString("|")});
    }
};

// Unlike the String methods, matching counts bytes: "b" behind "a" and U+00E9 is found by search
// at 3, where indexOf answers 2.
TEST_F(JsRegExpTest, PatternsMatchBytesAndReportByteOffsets)
{
    const struct {
        const char* text;
        const char* method;
        const char* pattern;
        const char* flags;
        Args (*extra)();
        const char* expected;
    } rows[] = {
        {"a\xC3\xA9" "b", "search", "b", nullptr, [] { return Args{}; }, "number:3"},
        {"abc", "search", "c", nullptr, [] { return Args{}; }, "number:2"},
        {"abc", "search", "x", nullptr, [] { return Args{}; }, "number:-1"},
        {"abc", "replace", "x", "g", [] { return Args{JsString("y")}; }, "abc"},
        {"aaa", "replace", "a", "g", [] { return Args{JsString("b")}; }, "bbb"},
        {"abc", "replace", "b", nullptr, [] { return Args{JsString("[$`|$&|$']")}; }, "a[a|b|c]c"},
        {"a-b", "replace", "(\\w)-(\\w)", nullptr, [] { return Args{JsString("$2-$1")}; }, "b-a"},
    };
    for (const auto& r : rows) {
        // The pattern goes first and the replacement, if the method takes one, behind it. In the
        // row with "[$`|$&|$']" the three references stand for the text before the match, the
        // match and the text after it, so "b" in "abc" becomes "[a|b|c]".
        Args args{Rx(r.pattern, r.flags)};
        for (ScriptValue& v : r.extra())
            args.push_back(v);
        EXPECT_EQ(Do(JsString(r.text), std::string("String.prototype.") + r.method, std::move(args)), r.expected)
            << r.text << " " << r.method << " " << r.pattern;
    }
    // A string pattern has no group references.
    EXPECT_EQ(Do(JsString("abc"), "String.prototype.replace", {JsString("b"), JsString("$0")}), "a$0c");
    // A global replace takes every match (more than a hundred) and its text grows as needed.
    std::string many(300, 'a');
    const std::string replaced = Do(JsString(many.c_str()), "String.prototype.replace", {Rx("a", "g"), JsString("bcd")});
    // 300 matches of one byte become three bytes each. The replacement has no "a" in it, so
    // finding none afterwards shows that no match was passed over.
    EXPECT_EQ(replaced.size(), 900u);
    EXPECT_EQ(replaced.find('a'), std::string::npos);

    ScriptValue split;
    SetUndefined(split);
    const JsOutcome digits = Call(JsString("a1b2c"), "String.prototype.split", {Rx("\\d")});
    EXPECT_EQ(digits.text, "object:Array");
    ScriptValue splitFunction = At("String.prototype.split");
    auto splitText = [&](const char* text, Args args) {
        ScriptValue self;
        SetUndefined(self);
        ScriptValue s = JsString(text);
        // JS_CallValue takes an object as receiver, so the text is wrapped in a String object
        // first. The arguments are released after the call, and the Array that split made is read
        // by Text.
        F_JS_ToObject(&self, &s);
        ReleaseValue(s);
        ScriptValue out;
        SetUndefined(out);
        JS_CallValue(self.obj, &out, &splitFunction, int(args.size()), args.data());
        for (ScriptValue& a : args)
            ReleaseValue(a);
        return Text(out);
    };
    EXPECT_EQ(splitText("a1b2c", {Rx("\\d")}), "a|b|c");
    // A group in the separator adds its own text to the result between the two parts.
    EXPECT_EQ(splitText("a1b", {Rx("(\\d)")}), "a|1|b");
    EXPECT_EQ(splitText("abc", {JsString("")}), "a|b|c");
    EXPECT_EQ(splitText("abc", {JsString(""), JsNumber(2)}), "a|b");
    // An Array with one empty text and an Array with no elements both join to "", so this row does
    // not tell them apart.
    EXPECT_EQ(splitText("", {JsString(",")}), "");
    EXPECT_EQ(splitText("a,b", {JsString(",")}), "a|b");

    // exec: lastIndex of a global pattern, a group that did not take part.
    ScriptValue rx = Rx("(a)b", "g");
    ScriptValue first;
    SetUndefined(first);
    ScriptValue exec = At("RegExp.prototype.exec");
    ScriptValue subject = JsString("abab");
    // A global pattern keeps its position in lastIndex between calls. In "abab" the first exec
    // matches bytes 0 to 2 and sets it to 2, the second starts there and sets it to 4. The result
    // holds the whole match and then the group: "ab|a".
    JS_CallValue(rx.obj, &first, &exec, 1, &subject);
    ScriptValue lastIndex;
    SetUnset(lastIndex);
    JS_Get(rx.obj, &lastIndex, "lastIndex");
    EXPECT_EQ(JsDescribe(lastIndex), "number:2");
    EXPECT_EQ(Text(first), "ab|a");
    JS_CallValue(rx.obj, &first, &exec, 1, &subject);
    JS_Get(rx.obj, &lastIndex, "lastIndex");
    EXPECT_EQ(JsDescribe(lastIndex), "number:4");
    ReleaseValue(subject);
    ScriptValue optional = Rx("a(b)?");
    subject = JsString("a");
    JS_CallValue(optional.obj, &first, &exec, 1, &subject);
    ScriptValue group;
    // Unset beforehand, so that "undefined" shows that the result does have a cell for the group
    // that took no part.
    SetUnset(group);
    JS_Get(first.obj, &group, "1");
    EXPECT_EQ(JsDescribe(group), "undefined");
    ReleaseValue(subject);

    // The flags are written in a fixed order, whatever order they were given in.
    EXPECT_EQ(Do(Rx("ab", "mig"), "RegExp.prototype.toString"), "/ab/gim");
    EXPECT_EQ(Do(Global(), "RegExp", {JsString("a"), JsString("gg")}), "!SyntaxError: malformed flags in RegExp");
    EXPECT_EQ(Do(Global(), "RegExp", {JsString("a"), JsString("x")}), "!SyntaxError: malformed flags in RegExp");
    EXPECT_EQ(Do(Global(), "RegExp", {Rx("a"), JsString("g")}), "!TypeError: flags is not undefined at RegExp construction");
    // rfind from position 0 is a test for the beginning of the text: the kind of exception is
    // fixed, the rest of the message is left open.
    EXPECT_EQ(Do(Global(), "RegExp", {JsString("(")}).rfind("!SyntaxError: ", 0), 0u);
    EXPECT_EQ(Do(Global(), "RegExp").rfind("object:RegExp", 0), 0u);
    // The prototype has no pattern: it finds nothing and does not crash.
    EXPECT_EQ(Do(JsObject(JS_RegExpPrototype), "RegExp.prototype.test", {JsString("a")}), "false");
    EXPECT_EQ(Do(Rx(""), "RegExp.prototype.test", {JsString("")}), "true");
}

} // namespace
