// Maths, conversions and geometry built-ins over tables of cases: the rule each row shows is
// named beside it (float snap, halves to even, clamp with NaN, kinds kept by min and max).
#include "builtins/math_support.h"

#include <cmath>

#include "vm/ops/op_handlers.h"

namespace {

// Checks numeric results as exact text, one table per test, handed to the fixture's Check. Because
// reals are described with 17 digits, the rows also pin down the sign of zero, the rounding to
// float and the kind of the result. A row without an error text also demands that nothing was
// reported. The epsilon is global and outlives a test, so TearDown puts it back before the base
// class frees the function table.
class Maths : public MathBuiltins {
protected:
    void TearDown() override
    {
        g_MathEpsilon = 0.00001;
        MathBuiltins::TearDown();
    }
};

TEST_F(Maths, RoundingSignsAndLogarithms)
{
    // round(-0.5) must give "0", since a negative zero would be described as "-0". logn takes the
    // base first: base 2 of 8 is 3, and base 1 gives inf because its logarithm is 0. The degtorad
    // result is pi rounded to a float, which shows that the value passes through single precision.
    Check({
        {"round", {R(0.5)}, "0"}, {"round", {R(1.5)}, "2"}, {"round", {R(2.5)}, "2"}, {"round", {R(-0.5)}, "0"},
        {"round", {R(-1.5)}, "-2"}, {"round", {R(-2.5)}, "-2"},
        // Outside the 64-bit integer range, and NaN, is the integer's lowest value.
        {"round", {R(1e19)}, "-9.2233720368547758e+18"}, {"round", {R(NAN)}, "-9.2233720368547758e+18"},
        {"sign", {R(-0.0)}, "0"}, {"sign", {R(NAN)}, "-1"}, {"sign", {R(3)}, "1"},
        {"frac", {R(5)}, "0"}, {"frac", {R(-5.25)}, "-0.25"}, {"frac", {R(-2.75)}, "-0.75"},
        {"floor", {R(-1.5)}, "-2"}, {"ceil", {R(-1.5)}, "-1"}, {"abs", {S("-3")}, "3"},
        {"sqrt", {R(-1)}, "0", "Cannot apply sqrt to negative number."},
        {"sqrt", {R(NAN)}, "0", "Cannot apply sqrt to negative number."}, {"sqrt", {R(9)}, "3"},
        {"ln", {R(0)}, "-inf"}, {"logn", {R(2), R(8)}, "3"}, {"logn", {R(1), R(8)}, "inf"},
        {"log2", {R(8)}, "3"}, {"power", {R(-8), R(1.0 / 3)}, "-nan"}, {"power", {R(2), R(10)}, "1024"},
        {"degtorad", {R(180)}, "3.1415927410125732"}, {"radtodeg", {R(3.1415927410125732)}, "180"},
    });
}

TEST_F(Maths, TrigonometryInFloatsSnapsTinyResults)
{
    // With the epsilon at 0.00001, the sine of 0.000001 falls below it and becomes 0, while that
    // of 0.0001 stays and shows its float rounding. 1.0000001 is still above 1 after rounding to a
    // float, so arcsin refuses it. The degree forms report their errors under the plain names,
    // darcsin as arcsin().
    Check({
        {"sin", {R(0.000001)}, "0"}, {"sin", {R(0.0001)}, "9.9999997473787516e-05"},
        {"cos", {R(M_PI / 2)}, "0"}, {"tan", {R(M_PI)}, "0"}, {"sin", {R(M_PI)}, "0"},
        {"dsin", {R(30)}, "0.5"}, {"dcos", {R(90)}, "0"}, {"darctan2", {R(0), R(1)}, "0"},
        {"darctan2", {R(1), R(1)}, "45"}, {"arctan2", {R(1), R(0)}, "1.5707963705062866"},
        {"arcsin", {R(1)}, "1.5707963705062866"},
        {"arcsin", {R(1.0000001)}, "0", "Error in function arcsin()."},
        {"darcsin", {R(NAN)}, "0", "Error in function arcsin()."},
        {"darccos", {R(-2)}, "0", "Error in function arccos()."}, {"darccos", {R(0)}, "90"},
        // Floats refuse strings.
        {"sin", {S("1")}, "0", "sin argument 1 incorrect type (string) expecting a Number (QNGF)"},
    });
}

TEST_F(Maths, AggregatesKeepTheWinnersKind)
{
    // Strings compare by their number but win as strings: in max(1, "7", 7) the first of the equal
    // values is kept. median takes the upper of two middle values, so 1, 2, 3, 4 gives 3 and not
    // 2.5. clamp applies the lower bound first: 5 is raised to 10 and then cut to 0. A NaN bound
    // has no effect, and lerp runs past its ends: 10 + (20 - 10) * 2 = 30.
    Check({
        {"min", {}, "0"}, {"max", {}, "0"}, {"max", {S("5")}, "\"5\""},
        {"min", {R(3), I64(2)}, "int64 2"}, {"max", {R(1), S("7"), R(7)}, "\"7\""},
        {"min3", {R(2), R(1), R(1)}, "1"}, {"max3", {R(1), R(3), R(2)}, "3"},
        {"mean", {}, "0"}, {"mean", {R(1), R(2)}, "1.5"},
        {"median", {}, "0"}, {"median", {R(5)}, "5"}, {"median", {R(3), R(1)}, "3"},
        {"median", {R(4), R(1), R(3), R(2)}, "3"},
        {"clamp", {R(5), R(10), R(0)}, "0"}, {"clamp", {R(NAN), R(0), R(10)}, "nan"},
        {"clamp", {R(5), R(NAN), R(10)}, "5"}, {"clamp", {R(5), R(0), R(NAN)}, "5"},
        {"lerp", {R(10), R(20), R(0.25)}, "12.5"}, {"lerp", {R(10), R(20), R(2)}, "30"},
    });
}

TEST_F(Maths, EpsilonAcceptsOnlyZeroToBelowOne)
{
    // The order of these rows matters, since a get row reads what the set rows before it left.
    // Setting 0 stores 1e-11, printed here with 17 digits; 1, -0.1 and NaN are refused, so the
    // second get still finds 1e-11.
    Check({
        {"math_set_epsilon", {R(0)}, "0"}, {"math_get_epsilon", {}, "9.9999999999999994e-12"},
        {"math_set_epsilon", {R(1)}, "0"}, {"math_set_epsilon", {R(-0.1)}, "0"},
        {"math_set_epsilon", {R(NAN)}, "0"}, {"math_get_epsilon", {}, "9.9999999999999994e-12"},
        {"math_set_epsilon", {R(0.5)}, "0"}, {"math_get_epsilon", {}, "0.5"},
    });
}

TEST_F(Maths, TypeTestsAndConversions)
{
    ScriptValue marked = R(1);
    marked.kind |= 0x80000000u;   // a nested-structure marker: no kind at all
    ScriptValue b = R(1);
    // A bool keeps its number in the real field, so changing the kind of a real is enough to build
    // one.
    b.kind = VALUE_BOOL;
    // bool needs more than 0.5, and int64 cuts toward zero, so -2.9 gives -2. Text is read as far
    // as it makes a number: "12abc" is 12. string writes 5 without decimals and other reals with
    // two, but 1e20 gets them too, although it is whole.
    Check({
        {"is_real", {R(1.5)}, "1"}, {"is_real", {I64(1)}, "0"}, {"is_real", {marked}, "0"},
        {"is_bool", {b}, "1"}, {"is_undefined", {U()}, "1"}, {"is_array", {A({R(1)})}, "1"},
        {"is_array", {S("a")}, "0"}, {"is_int64", {I64(3)}, "1"},
        {"typeof", {R(1)}, "\"number\""}, {"typeof", {S("a")}, "\"string\""}, {"typeof", {I64(1)}, "\"int64\""},
        {"real", {S("12abc")}, "12"}, {"real", {S(" 3.5")}, "3.5"}, {"real", {S("abc")}, "0"},
        {"real", {S("0x1F")}, "31"}, {"real", {S("1e3")}, "1000"}, {"real", {A({S("4")})}, "4"},
        {"bool", {R(0.5)}, "bool 0"}, {"bool", {R(0.51)}, "bool 1"}, {"bool", {S("1")}, "bool 1"},
        {"int64", {R(-2.9)}, "int64 -2"}, {"int64", {S("123456789012")}, "int64 123456789012"},
        {"ptr", {I64(0x123456789AB)}, "ptr 123456789ab"},
        {"string", {R(5)}, "\"5\""}, {"string", {R(2.5)}, "\"2.50\""}, {"string", {R(1.0 / 3)}, "\"0.33\""},
        {"string", {R(-0.001)}, "\"-0.00\""}, {"string", {R(1e20)}, "\"100000000000000000000.00\""},
        {"string", {A({R(1), S("x")})}, "\"{ { 1,x },  }\""},
    });
}

TEST_F(Maths, StringFormatAndCharacters)
{
    // The field is as wide as both numbers together: 4 + 2 gives six characters, so "3.14" gets
    // two spaces. Negative counts act as 0. chr writes UTF-8, and -191 comes out as -191 + 256 =
    // 65, "A". ansi_char writes the low byte alone: 0x1E9 gives the single byte E9, and 256 gives
    // byte 0, an empty text.
    Check({
        {"string_format", {R(3.14159), R(4), R(2)}, "\"  3.14\""}, {"string_format", {R(-5), R(1), R(0)}, "\"-5\""},
        {"string_format", {R(12345.678), R(2), R(1)}, "\"12345.7\""},
        {"string_format", {R(1.5), R(-3), R(-2)}, "\"2\""}, {"string_format", {S("abc"), R(9), R(9)}, "\"abc\""},
        // Widths and decimals stop at 1,000 each; the text is never cut.
        {"string_format", {R(1), R(1e9), R(0)}, "\"" + std::string(999, ' ') + "1\""},
        {"chr", {R(65)}, "\"A\""}, {"chr", {R(233)}, "\"\xC3\xA9\""}, {"chr", {R(8364)}, "\"\xE2\x82\xAC\""},
        {"chr", {R(0)}, "\"\""}, {"chr", {R(-191)}, "\"A\""}, {"chr", {R(0x1F600)}, "\"\xF0\x9F\x98\x80\""},
        {"ansi_char", {R(0x1E9)}, "\"\xE9\""}, {"ansi_char", {R(256)}, "\"\""},
        {"ord", {S("A")}, "65"}, {"ord", {S("")}, "0"}, {"ord", {S("\xE2\x82\xAC")}, "8364"},
        // A sequence the terminator cuts short ends the text.
        {"ord", {S("\xE2\x82")}, "0"},
    });
}

TEST_F(Maths, Geometry)
{
    // The y axis points down, so going from (0,0) to (0,-1) is 90 degrees and lengthdir_y at 90 is
    // negative. angle_difference wraps into -180 up to but not including 180: 10 - 350 = -340
    // becomes 20, and a half turn is -180 both ways. dot_product accepts the string "2" (2 * 4 + 3
    // * 5 = 23), whereas point_distance refuses strings.
    Check({
        {"point_distance", {R(0), R(0), R(3), R(4)}, "5"}, {"point_distance_3d", {R(0), R(0), R(0), R(1), R(2), R(2)}, "3"},
        {"point_direction", {R(0), R(0), R(1), R(0)}, "-0"}, {"point_direction", {R(0), R(0), R(0), R(-1)}, "90"},
        {"point_direction", {R(0), R(0), R(0), R(1)}, "270"}, {"point_direction", {R(0), R(0), R(-1), R(0)}, "180"},
        {"point_direction", {R(0), R(0), R(1), R(1)}, "315"}, {"point_direction", {R(5), R(5), R(5), R(5)}, "0"},
        {"lengthdir_x", {R(10), R(90)}, "-0"}, {"lengthdir_y", {R(10), R(90)}, "-10"},
        {"lengthdir_x", {R(10), R(0)}, "10"}, {"lengthdir_x", {R(10), R(60)}, "4.9999995231628418"},
        {"lengthdir_y", {R(2), R(30)}, "-1"},
        {"dot_product", {R(1), R(0), R(0), R(1)}, "0"}, {"dot_product", {S("2"), R(3), R(4), R(5)}, "23"},
        {"dot_product_3d", {R(1), R(2), R(3), R(4), R(5), R(6)}, "32"},
        {"dot_product_normalised", {R(1), R(0), R(2), R(0)}, "1"},
        {"dot_product_normalized", {R(0), R(0), R(1), R(0)}, "-nan"},
        {"dot_product_3d_normalised", {R(0), R(0), R(2), R(0), R(0), R(5)}, "1"},
        {"angle_difference", {R(10), R(350)}, "20"}, {"angle_difference", {R(350), R(10)}, "-20"},
        {"angle_difference", {R(0), R(180)}, "-180"}, {"angle_difference", {R(180), R(0)}, "-180"},
        {"angle_difference", {R(720), R(0)}, "0"},
        {"point_distance", {S("1"), R(0), R(0), R(0)}, "0",
         "point_distance argument 1 incorrect type (string) expecting a Number (QNGF)"},
    });
}

}  // namespace
