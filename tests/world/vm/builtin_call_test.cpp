// The built-in function table, calls through the call instruction, the argument getters with
// their messages and conversions, and the value-to-text conversion.
#include "world/vm/vm_support.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/memory/memory.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/bytecode.h"
#include "vm/values/string_builder.h"
#include "vm/values/value_text.h"
#include "vm/debug/vm_error.h"

namespace {

using BuiltinCallTest = VmTest;

// Gathers AppendValueText's output into a std::string. The buffer starts with null data, which
// reads as an empty text if nothing is appended, and its memory must go back through
// MemoryManager.
std::string ValueText(const ScriptValue& v)
{
    ValueTextBuffer b = {nullptr, 0, 0};
    AppendValueText(&b, &v);
    std::string text = b.data ? b.data : "";
    MemoryManager::Free(b.data);
    return text;
}

// A two-row array [[a, b], [c]] of reals.
ScriptValue TwoRows(double a, double b, double c)
{
    // An undefined value becomes an array at its first indexed assignment. The caller owns the
    // result and has to release it.
    ScriptValue v;
    SetUndefined(v);
    ScriptValue e = RealValue(a);
    AssignValue(&v, &e, 0);
    e = RealValue(b);
    AssignValue(&v, &e, 1);
    e = RealValue(c);
    // Flat indices run 32000 to a row, so 0 and 1 are the first two cells of row 0 and 32000 is
    // row 1, column 0.
    AssignValue(&v, &e, 32000);
    return v;
}

TEST(FunctionTable, NamesAreCutAndLookupsFollowTheirOrder)
{
    // One character more than the table keeps: the entry is stored, and found, under the first 63.
    const std::string longName(64, 'f');
    Function_Add(longName.c_str(), nullptr, 0, 7);
    int32_t index;
    ASSERT_TRUE(Function_Find(longName.substr(0, 63).c_str(), &index));
    EXPECT_EQ(std::string(g_BuiltinFunctions[index].name), longName.substr(0, 63));
    EXPECT_EQ(g_BuiltinFunctions[index].marker, -1);
    uint8_t flag = 0;
    Function_GetInfo(index, nullptr, nullptr, nullptr, &flag);
    EXPECT_EQ(flag, 7);

    EXPECT_TRUE(Function_Find("script_execute", &index));
    // With no script of that name, script_execute answers to this fixed index.
    EXPECT_EQ(index, 499999);
    EXPECT_FALSE(Function_Find("", &index));
    // A failed lookup also overwrites the index with -1, so a caller cannot go on using the
    // previous result.
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(Function_Find("no_such_function", &index));

    // A script of a name hides the built-in and script_execute alike; extensions come next.
    g_FindScriptByName = [](const char* n) { return std::string(n) == "script_execute" ? 4 : -1; };
    g_FindExtensionFunction = [](const char* n) { return std::string(n) == "test_sum3" ? 2 : -1; };
    EXPECT_TRUE(Function_Find("script_execute", &index));
    // Script indices are offset by 100000 (script 4 gives 100004) and extension functions by
    // 500000 (2 gives 500002), which keeps the ranges apart.
    EXPECT_EQ(index, 100004);
    EXPECT_TRUE(Function_Find("test_sum3", &index));
    EXPECT_EQ(index, 500002);
    // The hooks are global, so leaving them set would change name lookups in later tests.
    g_FindScriptByName = nullptr;
    g_FindExtensionFunction = nullptr;

    const char* name = "unchanged";
    // The count itself is one past the last valid index; such a call leaves the out-parameters
    // untouched.
    Function_GetInfo(g_BuiltinCount, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "unchanged");
}

struct MessageCase {
    const char* function;
    const char* argument;  // how global a is set
    const char* message;
};

// Each getter names the built-in, the argument's position and kind on a wrong type.
TEST_F(BuiltinCallTest, GetterMessagesOnWrongTypes)
{
    // The int32 and real rows pass an array because those getters parse a string such as "12" as a
    // number, as NumberConversions shows. The float and bool getters refuse even a numeric string.
    const MessageCase cases[] = {
        {"test_int32", "array", "test_int32 argument 1 incorrect type (array) expecting a Number (QNGI32)"},
        {"test_uint32", "array", "test_uint32 argument 1 incorrect type (array) expecting a Number (QNGU32)"},
        {"test_int64", "undefined", "test_int64 argument 1 incorrect type (undefined) expecting a Number"},
        {"test_real", "array", "test_real argument 1 incorrect type (array) expecting a Number (QNGR)"},
        {"test_float", "string", "test_float argument 1 incorrect type (string) expecting a Number (QNGF)"},
        {"test_bool", "string", "test_bool argument 1 incorrect type (string) expecting a Number (QNGB)"},
        {"test_ptrornumber", "string", "test_ptrornumber argument 1 incorrect type (string) expecting a Number or Pointer"},
        {"test_pointer", "real", "test_pointer argument 1 incorrect type (number) expecting a Pointer"},
        {"test_string", "array", "test_string argument 1 incorrect type (array) expecting a String (QNGS)"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.function);
        Load({std::string("push.v global.a\ncall.i ") + c.function + " 1\nret.v\n"});
        ScriptValue a;
        const std::string kind = c.argument;
        if (kind == "array")
            a = TwoRows(1, 2, 3);
        else if (kind == "string")
            a = StringValue("12");
        else if (kind == "real")
            a = RealValue(1);
        else
            SetUndefined(a);
        // ARRAY_INDEX_NONE assigns the variable as a whole instead of one element. The global
        // keeps its own hold on the value, so the local one is released straight after.
        AssignValue(GlobalVar("a"), &a, ARRAY_INDEX_NONE);
        ReleaseValue(a);
        ScriptValue r = Run(0);
        ReleaseValue(r);
        // A wrong type is reported once and the run still returns, so exactly one message is
        // expected.
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], c.message);
        // Each case needs a fresh machine and an empty error list, so the fixture is cycled by
        // hand. The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

// A fixed-count built-in called with fewer arguments sees undefined values in place of the
// missing ones (not the caller's stack below them) and the count it was given.
TEST_F(BuiltinCallTest, ShortCallsSeeUndefinedPastTheArgumentsGiven)
{
    // Arguments are pushed last first: the first call takes 1 and 2 and leaves 40, then the second
    // takes the result 3 and that 40.
    Load({"push.d 40\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall.i test_sum3 2\n"
          "call.i test_sum3 2\nret.v\n",
          "push.d 5\nconv.d.v\npush.d 1\nconv.d.v\ncall.i test_given20 1\ncall.i test_sum3 2\nret.v\n"});
    ScriptValue r = Run(0);
    // 1 + 2 + (undefined: 0) = 3, then 3 + 40 + 0: the 40 stayed on the stack below.
    EXPECT_EQ(r.real, 43.0);
    // Both calls lack their third argument, so each adds one message.
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "test_sum3 argument 3 incorrect type (undefined) expecting a Number (QNGR)");
    Errors().clear();
    // More registered arguments than the call site's buffer holds.
    r = Run(1);
    // test_given20 gives -1 without a message; the one error comes from test_sum3's missing third
    // argument.
    EXPECT_EQ(r.real, 4.0);   // -1 + 5
    EXPECT_EQ(Errors().size(), 1u);
}

TEST(ArgumentGetters, NumberConversions)
{
    ScriptValue v[] = {RealValue(4294967297.0), RealValue(-1.9), StringValue("12"), RealValue(-1.0),
                       RealValue(-3e9), RealValue(5e9), RealValue(NAN), RealValue(1e19)};
    // 4294967297 is 2^32 + 1 and keeps its low 32 bits, which is 1. TruncToInt32, tested below,
    // does not wrap like this.
    EXPECT_EQ(GetArgInt32(v, 0), 1);
    EXPECT_EQ(GetArgInt32(v, 1), -1);
    EXPECT_EQ(GetArgInt32(v, 2), 12);
    EXPECT_EQ(GetArgUInt32(v, 3), 0xFFFFFFFFu);
    // Out-of-range reals do not wrap here: -3e9 gives the bits of the lowest int32, and 5e9 gives
    // 0 where wrapping would give 705032704.
    EXPECT_EQ(GetArgUInt32(v, 4), 0x80000000u);
    EXPECT_EQ(GetArgUInt32(v, 5), 0u);
    EXPECT_EQ(GetArgUInt32(v, 6), 0u);
    // 1e19 is beyond the int64 maximum of about 9.22e18 and gives the lowest int64.
    EXPECT_EQ(GetArgInt64(v, 7), INT64_MIN);
    EXPECT_EQ(GetArgReal(v, 2), 12.0);

    ScriptValue b[4] = {RealValue(0.5), RealValue(0.51), RealValue(NAN), RealValue(0)};
    b[2].kind = VALUE_BOOL;
    b[3].i64 = -5;
    b[3].kind = VALUE_INT64;
    // A number is true only above 0.5, so exactly 0.5 and the negative int64 are false, while a
    // NaN held as a bool counts as true.
    EXPECT_FALSE(GetArgBool(b, 0));
    EXPECT_TRUE(GetArgBool(b, 1));
    EXPECT_TRUE(GetArgBool(b, 2));
    EXPECT_FALSE(GetArgBool(b, 3));

    // A pointer comes back whole on this 64-bit build.
    ScriptValue p;
    p.ptr = reinterpret_cast<void*>(uintptr_t(0x123456789ABCull));
    p.flags = 0;
    p.kind = VALUE_PTR;
    EXPECT_EQ(GetArgPtrOrNumber(&p, 0), intptr_t(0x123456789ABCull));
    EXPECT_EQ(GetArgPointer(&p, 0), p.ptr);
    ReleaseValue(v[2]);
}

// Truncation to int32 at the edges of the range: NaN, infinities and values outside it give
// the lowest int32.
TEST(ArgumentGetters, TruncationToInt32AtTheEdges)
{
    // The fraction is dropped before the range matters: 2147483647.9 still fits as INT32_MAX,
    // while 2147483648.0 is the first value too large.
    const struct {
        double d;
        int32_t expected;
    } cases[] = {{0.9, 0},           {-0.9, 0},          {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MIN},
                 {-2147483648.9, INT32_MIN}, {-2147483649.0, INT32_MIN}, {NAN, INT32_MIN},
                 {INFINITY, INT32_MIN}, {-INFINITY, INT32_MIN}, {1e300, INT32_MIN}, {-7.5, -7}};
    for (const auto& c : cases)
        EXPECT_EQ(TruncToInt32(c.d), c.expected) << c.d;
}

TEST(ArgumentGetters, StringsOfOtherKindsLiveUntilReleased)
{
    ScriptValue v[4] = {RealValue(3), RealValue(2.5), RealValue(-0.0), RealValue(0)};
    v[3].i64 = 1234567890123LL;
    v[3].kind = VALUE_INT64;
    // Text made for a non-string argument stays alive until released to an earlier mark. The four
    // conversions below raise the mark by four, and the returned pointers must not be used after
    // the release.
    const int32_t mark = ArgText_Mark();
    EXPECT_STREQ(GetArgString(v, 0), "3");
    // Whole reals print without decimals and others with two; negative zero loses its sign.
    EXPECT_STREQ(GetArgString(v, 1), "2.50");
    EXPECT_STREQ(GetArgString(v, 2), "0");
    EXPECT_STREQ(GetArgString(v, 3), "1234567890123");
    EXPECT_EQ(ArgText_Mark(), mark + 4);
    ArgText_ReleaseTo(mark);
    EXPECT_EQ(ArgText_Mark(), mark);
}

// Converting real arguments to text in a thousand calls allocates nothing that outlives them.
TEST_F(BuiltinCallTest, StringArgumentsOfNumbersDoNotLeak)
{
    std::string code = "push.d 2.5\npop.v.d global.a\n";
    for (int i = 0; i < 1000; ++i)
        code += "push.v global.a\ncall.i test_string 1\npopz.v\n";
    Load({code});
    // A first run makes whatever is allocated only once, so the block count taken after it can be
    // compared exactly.
    ScriptValue warm = Run(0);
    const int64_t blocks = MemoryManager::GetBlockCount();
    ScriptValue r = Run(0);
    EXPECT_EQ(MemoryManager::GetBlockCount(), blocks);
    ReleaseValue(warm);
    ReleaseValue(r);
    EXPECT_TRUE(Errors().empty());
}

TEST(ValueText, ArraysAndScalars)
{
    ScriptValue rows = TwoRows(1, 2, 3);
    // Each row is followed by a comma and a space, the last one too, which is why two spaces stand
    // before the closing brace.
    EXPECT_EQ(ValueText(rows), "{ { 1,2 }, { 3 },  }");
    ScriptValue u;
    SetUndefined(u);
    EXPECT_EQ(ValueText(u), "undefined");
    ScriptValue big = RealValue(1e20);
    // At this size a whole number gets two decimals after all, and no exponent.
    EXPECT_EQ(ValueText(big), "100000000000000000000.00");
    ScriptValue nan = RealValue(NAN);
    EXPECT_EQ(ValueText(nan), "NaN");

    // An array that holds itself after its first element still gives a finite text.
    ScriptValue* cell = ArrayElementForWrite(&rows, 2);
    ReleaseValue(*cell);
    CopyValue(*cell, rows);
    // The inner visit to the same array prints as empty braces instead of descending again.
    EXPECT_EQ(ValueText(rows), "{ { 1,2,{  } }, { 3 },  }");
    // The array holds a reference to itself. The cell is cleared without a release and the count
    // lowered by hand, so that the final release drops the last reference.
    SetUndefined(*cell);
    --rows.arr->refCount;
    ReleaseValue(rows);
}

TEST(StringBuilder, AppendsTextAndNumbersAndGrows)
{
    CStringBuilder b;
    b.Append("stack");
    b.Append(nullptr);
    // "stack" and its terminator fit in the first 8 bytes; "-12" raises the need to 9, so the
    // buffer grows to 12.
    b.AppendInt(-12);
    EXPECT_STREQ(b.Text(), "stack-12");
    EXPECT_EQ(b.Capacity(), 12u);  // 1.5 x 5 + 1 from empty, then 1.5 x that
    const std::string longText(100, 'x');
    b.Append(longText.c_str());
    EXPECT_EQ(std::string(b.Text()), "stack-12" + longText);
    EXPECT_EQ(b.Capacity(), 163u);  // 1.5 x 12 is too small: 1.5 x the 109 bytes needed
}

TEST(ValueText, UnsetIsAnError)
{
    std::vector<std::string> errors;
    // The reporter is a plain function pointer, so its lambda cannot capture; a static pointer
    // leads it to the local list.
    static std::vector<std::string>* sink;
    sink = &errors;
    g_ScriptErrorReporter = [](const char* m, bool) { sink->emplace_back(m); };
    ScriptValue unset;
    SetUnset(unset);
    EXPECT_EQ(ValueText(unset), "");
    // Unhooked before the list goes out of scope, as the reporter would otherwise write through a
    // dangling pointer.
    g_ScriptErrorReporter = nullptr;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "STRING argument is unset");
}

TEST(ValueGetters, ArraysStandForTheirFirstElement)
{
    ScriptValue empty;
    SetUndefined(empty);
    empty.kind = VALUE_ARRAY;
    empty.arr = CreateArray(&empty);
    // Reading the array as a number gives 0 and leaves it with one row of one element.
    EXPECT_EQ(GetValueReal(&empty), 0.0);
    ASSERT_EQ(empty.arr->rowCount, 1);
    EXPECT_EQ(empty.arr->rows[0].length, 1);
    ReleaseValue(empty);

    ScriptValue s = StringValue("42abc");
    // Parsing stops at the first character that is not part of the number.
    EXPECT_EQ(GetValueInt32(&s), 42);
    EXPECT_EQ(GetValueReal(&s), 42.0);
    ScriptValue big = StringValue("99999999999");
    // A numeric string too large for int32 is clamped to the maximum, unlike a real, which wraps.
    EXPECT_EQ(GetValueInt32(&big), INT32_MAX);
    EXPECT_EQ(GetValueInt64(&big), 99999999999LL);
    ReleaseValue(s);
    ReleaseValue(big);
}

// Numbers print and parse with a '.' whatever locale the process runs in.
TEST(ValueText, NumbersIgnoreTheLocale)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vm_locale_test";
    std::filesystem::create_directories(dir);
    const std::string make = "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "no de_DE locale can be made here";
    // glibc looks for locales under LOCPATH, so it has to be set before setlocale is called.
    setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE locale does not load";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale really is active

    ScriptValue v[1] = {RealValue(2.5)};
    const int32_t mark = ArgText_Mark();
    EXPECT_STREQ(GetArgString(v, 0), "2.50");
    ArgText_ReleaseTo(mark);
    ScriptValue s = StringValue("2.5");
    EXPECT_EQ(GetValueReal(&s), 2.5);
    // Spaces around the number do not stop it from being read.
    ScriptValue t = StringValue(" 0.75 ");
    EXPECT_EQ(GetArgReal(&t, 0), 0.75);
    ReleaseValue(s);
    ReleaseValue(t);
    // The locale and environment belong to the whole process, so both are put back for the tests
    // that follow.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
}

} // namespace
