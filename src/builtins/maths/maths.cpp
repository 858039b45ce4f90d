// Maths built-ins: rounding, signs, powers and logarithms, trigonometry in single precision
// (tiny results snap to exactly 0), aggregates over any number of arguments, clamping and
// interpolation, and the comparison epsilon of the interpreter.
#include "builtins/maths/math_families.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/maths/angles.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/ops/op_handlers.h"

namespace {

using Unary = double (*)(double);

// Below this magnitude a trigonometric result is exactly 0.
constexpr float kSnap = 1e-5f;

// sinf of pi in single precision is about -0.00000009 and becomes 0 here, so scripts can compare
// with 0. NaN fails the comparison and passes through.
double Snap(float r) { return std::fabs(r) < kSnap ? 0.0 : double(r); }

// Defines a one-argument handler in double precision; EXPR sees the argument as `x`. Nothing
// checks the domain, so the library's own infinities and NaN reach the script.
#define REAL_FN(NAME, EXPR)                                                            \
    void NAME(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)    \
    {                                                                                  \
        const double x = GetArgReal(args, 0);                                          \
        SetReal(*result, (EXPR));                                                      \
    }

// The single-precision counterpart: `x` is a float and the result always passes through Snap, so
// this suits only functions whose tiny results may be taken for 0.
#define FLOAT_FN(NAME, EXPR)                                                           \
    void NAME(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)    \
    {                                                                                  \
        const float x = GetArgFloat(args, 0);                                          \
        SetReal(*result, Snap(EXPR));                                                  \
    }

// Halves to the even neighbour, through a 64-bit integer: what the integer cannot hold
// (infinities, NaN, beyond 2^63) is its lowest value.
double RoundHalfEven(double x)
{
    // Relies on the default rounding mode, where ties go to the even neighbour: 2.5 gives 2 and
    // 3.5 gives 4.
    const double r = std::nearbyint(x);
    // The test is written as a negation so that NaN is caught too. The upper bound is strict
    // because 2^63 itself does not fit int64_t, and converting a value out of range is undefined.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return double(INT64_MIN);
    return double(int64_t(r));
}

// NaN is neither above nor equal to 0, so it falls to the last case and gives -1.
double Sign(double x) { return x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0); }

double Frac(double x)
{
    double whole;
    // The fraction keeps the sign of x: -2.75 gives -0.75.
    return std::modf(x, &whole);
}

// log2 divides the natural logarithm by ln 2, so for some powers of two the result can miss the
// whole number in its last bit.
REAL_FN(F_Abs, std::fabs(x))
REAL_FN(F_Round, RoundHalfEven(x))
REAL_FN(F_Floor, std::floor(x))
REAL_FN(F_Ceil, std::ceil(x))
REAL_FN(F_Sign, Sign(x))
REAL_FN(F_Frac, Frac(x))
REAL_FN(F_Sqr, x * x)
REAL_FN(F_Exp, std::exp(x))
REAL_FN(F_Ln, std::log(x))
REAL_FN(F_Log2, std::log(x) / 0.6931471805599453)
REAL_FN(F_Log10, std::log10(x))
REAL_FN(F_DegToRad, DegToRad(x))
REAL_FN(F_RadToDeg, RadToDeg(x))

void F_Sqrt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double x = GetArgReal(args, 0);
    // Negative zero passes and NaN does not. After the report the result is left as it was on
    // entry.
    if (!(x >= 0)) {
        ReportScriptError("Cannot apply sqrt to negative number.", false);
        return;
    }
    SetReal(*result, std::sqrt(x));
}

void F_Logn(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double n = GetArgReal(args, 0);
    const double x = GetArgReal(args, 1);
    // The base is argument 0: logn(2, 8) is 3.
    SetReal(*result, std::log(x) / std::log(n));
}

void F_Power(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double x = GetArgReal(args, 0);
    const double n = GetArgReal(args, 1);
    SetReal(*result, std::pow(x, n));
}

// The degree versions of sine, cosine and tangent convert the argument; darctan converts the
// result instead. Cosine of 90 degrees leaves a tiny residue that Snap turns into 0.
FLOAT_FN(F_Sin, sinf(x))
FLOAT_FN(F_Cos, cosf(x))
FLOAT_FN(F_Tan, tanf(x))
FLOAT_FN(F_Arctan, atanf(x))
FLOAT_FN(F_DSin, sinf(DegToRadFloat(x)))
FLOAT_FN(F_DCos, cosf(DegToRadFloat(x)))
FLOAT_FN(F_DTan, tanf(DegToRadFloat(x)))
FLOAT_FN(F_DArctan, atanf(x) * 180.0f / kPiFloat)

// The inverse sine and cosine, in radians or degrees, with their domain check.
void ArcOf(ScriptValue* result, ScriptValue* args, float (*fn)(float), const char* error, bool degrees)
{
    const float x = GetArgFloat(args, 0);
    // Both limits are allowed. NaN fails the range test and is reported like any value outside it,
    // with the result left untouched.
    if (!(x >= -1.0f && x <= 1.0f)) {
        ReportScriptError(error, false);
        return;
    }
    const float r = fn(x);
    // The snap comes after the conversion, so the threshold is in the unit returned: an angle of
    // 0.000001 radians becomes 0 in radians but stays about 0.000057 in degrees.
    SetReal(*result, Snap(degrees ? r * 180.0f / kPiFloat : r));
}

void F_Arcsin(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { ArcOf(r, a, asinf, "Error in function arcsin().", false); }
void F_Arccos(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { ArcOf(r, a, acosf, "Error in function arccos().", false); }
void F_DArcsin(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { ArcOf(r, a, asinf, "Error in function arcsin().", true); }
void F_DArccos(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { ArcOf(r, a, acosf, "Error in function arccos().", true); }

void F_Arctan2(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // y comes first, as in atan2f itself; swapping the two would mirror the angle about the
    // diagonal.
    const float y = GetArgFloat(args, 0);
    const float x = GetArgFloat(args, 1);
    SetReal(*result, Snap(atan2f(y, x)));
}

void F_DArctan2(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float y = GetArgFloat(args, 0);
    const float x = GetArgFloat(args, 1);
    SetReal(*result, Snap(atan2f(y, x) * 180.0f / kPiFloat));
}

// min and max: the earliest extreme argument, copied with its own kind.
void Extreme(ScriptValue* result, int argc, ScriptValue* args, bool wantMax)
{
    // With no arguments there is nothing to copy and the result is left alone.
    if (argc <= 0)
        return;
    int best = 0;
    double held = GetArgReal(args, 0);
    for (int i = 1; i < argc; ++i) {
        const double v = GetArgReal(args, i);
        // The strict comparison keeps the earliest of equal arguments: for min(3, 1, 1) index 1
        // wins. A NaN after the first argument is never picked, while a NaN in first place is
        // never displaced.
        if (wantMax ? held < v : held > v) {
            best = i;
            held = v;
        }
    }
    // The original argument is copied and not `held`, because the number was read only for
    // comparing.
    CopyValue(*result, args[best]);
}

void F_Min(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) { Extreme(r, argc, a, false); }
void F_Max(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) { Extreme(r, argc, a, true); }
// The count is fixed at 3 whatever was passed, which relies on the registration below asking for
// exactly 3 arguments.
void F_Min3(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Extreme(r, 3, a, false); }
void F_Max3(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Extreme(r, 3, a, true); }

void F_Mean(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc <= 0)
        return;
    double sum = 0;
    for (int i = 0; i < argc; ++i)
        sum += GetArgReal(args, i);
    SetReal(*result, sum / argc);
}

void F_Median(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc <= 0)
        return;
    double few[16];
    // Up to 16 values use the stack array; more get a heap block, which the pointer comparison at
    // the end recognises and frees.
    double* values = argc <= 16 ? few : new double[size_t(argc)];
    for (int i = 0; i < argc; ++i)
        values[i] = GetArgReal(args, i);
    // A NaN difference sorts as greater; ordering by "a - b < 0" alone keeps the sort sound.
    std::stable_sort(values, values + argc, [](double a, double b) { return a - b < 0; });
    // An even count takes the upper of the two middle values and does not average them: for 1, 2,
    // 3, 4 the index is 2 and the result 3.
    SetReal(*result, values[argc / 2]);
    if (values != few)
        delete[] values;
}

// The processor's scalar max and min: a NaN in either operand gives the second operand.
double MaxSS(double a, double b) { return a > b ? a : b; }
double MinSS(double a, double b) { return a < b ? a : b; }

void F_Clamp(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double x = GetArgReal(args, 0);
    const double lo = GetArgReal(args, 1);
    const double hi = GetArgReal(args, 2);
    // The operand order matters. The upper limit is applied last, so with crossed limits it wins:
    // 5 between 10 and 3 gives 3. A NaN limit is ignored because x is the second operand, while a
    // NaN x comes through as NaN.
    SetReal(*result, MinSS(hi, MaxSS(lo, x)));
}

void F_Lerp(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double a = GetArgReal(args, 0);
    const double b = GetArgReal(args, 1);
    const double t = GetArgReal(args, 2);
    // t is not limited to 0..1, so it also extrapolates: from 10 to 20 with t = 1.5 gives 25. At t
    // = 0 finite inputs give exactly a; at t = 1 rounding can miss b slightly.
    SetReal(*result, (b - a) * t + a);
}

void F_MathSetEpsilon(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double e = GetArgReal(args, 0);
    // Values outside 0 to just below 1, and NaN, are ignored without a message and the old epsilon
    // stays. A request for 0 stores 1e-11, so math_get_epsilon then returns that instead of 0. The
    // setting is global and affects comparisons made after it.
    if (e >= 0 && e < 1)
        g_MathEpsilon = e == 0 ? 1e-11 : e;
}

void F_MathGetEpsilon(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*result, g_MathEpsilon);
}

}  // namespace

// A count of -1 goes with the handlers that loop over argc themselves (min, max, mean, median).
// The others read fixed positions without looking at argc, so their counts here must match what
// they read.
void MathFns_RegisterMaths()
{
    Function_Add("abs", F_Abs, 1, 0);
    Function_Add("round", F_Round, 1, 0);
    Function_Add("floor", F_Floor, 1, 0);
    Function_Add("ceil", F_Ceil, 1, 0);
    Function_Add("sign", F_Sign, 1, 0);
    Function_Add("frac", F_Frac, 1, 0);
    Function_Add("sqrt", F_Sqrt, 1, 0);
    Function_Add("sqr", F_Sqr, 1, 0);
    Function_Add("exp", F_Exp, 1, 0);
    Function_Add("ln", F_Ln, 1, 0);
    Function_Add("log2", F_Log2, 1, 0);
    Function_Add("log10", F_Log10, 1, 0);
    Function_Add("logn", F_Logn, 2, 0);
    Function_Add("power", F_Power, 2, 0);
    Function_Add("degtorad", F_DegToRad, 1, 0);
    Function_Add("radtodeg", F_RadToDeg, 1, 0);
    Function_Add("sin", F_Sin, 1, 0);
    Function_Add("cos", F_Cos, 1, 0);
    Function_Add("tan", F_Tan, 1, 0);
    Function_Add("arcsin", F_Arcsin, 1, 0);
    Function_Add("arccos", F_Arccos, 1, 0);
    Function_Add("arctan", F_Arctan, 1, 0);
    Function_Add("arctan2", F_Arctan2, 2, 0);
    Function_Add("dsin", F_DSin, 1, 0);
    Function_Add("dcos", F_DCos, 1, 0);
    Function_Add("dtan", F_DTan, 1, 0);
    Function_Add("darcsin", F_DArcsin, 1, 0);
    Function_Add("darccos", F_DArccos, 1, 0);
    Function_Add("darctan", F_DArctan, 1, 0);
    Function_Add("darctan2", F_DArctan2, 2, 0);
    Function_Add("min", F_Min, -1, 0);
    Function_Add("max", F_Max, -1, 0);
    Function_Add("min3", F_Min3, 3, 0);
    Function_Add("max3", F_Max3, 3, 0);
    Function_Add("mean", F_Mean, -1, 0);
    Function_Add("median", F_Median, -1, 0);
    Function_Add("clamp", F_Clamp, 3, 0);
    Function_Add("lerp", F_Lerp, 3, 0);
    Function_Add("math_set_epsilon", F_MathSetEpsilon, 1, 0);
    Function_Add("math_get_epsilon", F_MathGetEpsilon, 0, 0);
}
