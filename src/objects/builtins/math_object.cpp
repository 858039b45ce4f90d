// The functions of the Math object (its constants are made with the object). Arguments go
// through ToNumber; a missing one gives NaN.
#include <cmath>
#include <limits>

#include "core/maths/random.h"
#include "objects/builtins/builtins.h"

namespace {

// ToNumber of argument i into *x (NaN when missing); false when the call must end (a throw,
// or a failed conversion, which throws TypeError "NoMessage").
bool Number(int32_t argc, ScriptValue* args, int32_t i, double* x)
{
    *x = JS_NaN();
    // A missing argument is no failure: the caller goes on with NaN.
    if (i >= argc)
        return true;
    ScriptValue n;
    SetReal(n, JS_NaN());
    const int status = F_JS_ToNumber(&n, &args[i]);
    if (status == JS_FAILED)
        JS_ThrowTypeError("NoMessage");
    if (status != JS_DONE)
        return false;
    *x = ValueKind(n) == VALUE_REAL ? n.real : JS_NaN();
    return true;
}

// One native function is stamped out per F. A NaN argument gives JS_NaN() without calling F, and a
// failed conversion leaves result untouched.
template <double (*F)(double)>
void Unary(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    double x;
    if (Number(argc, args, 0, &x))
        SetReal(*result, std::isnan(x) ? JS_NaN() : F(x));
}

double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

// Arguments are converted in call order, y then x, so a throw from y keeps x from being converted
// at all.
JS_NATIVE(JS_Math_atan2)
{
    double y, x;
    if (!Number(argc, args, 0, &y) || !Number(argc, args, 1, &x))
        return;
    SetReal(*result, argc < 2 || std::isnan(x) || std::isnan(y) ? JS_NaN() : std::atan2(y, x));
}

void Extreme(ScriptValue* result, int32_t argc, ScriptValue* args, bool max)
{
    // The start value loses to any number, and it is also the answer for no arguments: max() gives
    // -infinity, min() gives infinity.
    double current = max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < argc; ++i) {
        double x;
        if (!Number(argc, args, i, &x))
            return;
        // Once NaN is found it stays, but the later arguments are still converted because their
        // conversion may throw. For max(1, NaN, 5) current goes 1, NaN, and 5 is converted and
        // then passed over.
        if (std::isnan(current))
            continue;
        if (std::isnan(x) || (max ? x > current : x < current))
            current = x;
    }
    SetReal(*result, std::isnan(current) ? JS_NaN() : current);
}

JS_NATIVE(JS_Math_max) { Extreme(result, argc, args, true); }
JS_NATIVE(JS_Math_min) { Extreme(result, argc, args, false); }

bool OddInteger(double y)
{
    // The range test comes before the cast so that an infinity, which equals its own floor, is not
    // cast to int64_t. Negative values work too: -3 has its low bit set.
    return std::floor(y) == y && std::fabs(y) < 2147483648.0 && (int64_t(y) & 1) != 0;
}

// Settles the special cases by hand and leaves std::pow the finite, non-zero bases. The order
// matters: y == 0 is tested before a NaN x, so Power(NaN, 0) is 1.
double Power(double x, double y)
{
    if (std::isnan(y))
        return JS_NaN();
    if (y == 0.0)
        return 1.0;
    if (std::isnan(x))
        return JS_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    if (std::isfinite(y)) {
        // A negative base has no real result for a fractional exponent: Power(-8, 0.5) is NaN.
        if (std::isfinite(x) && x != 0.0)
            return x < 0 && std::floor(y) != y ? JS_NaN() : std::pow(x, y);
        if (x == 0.0 && !std::signbit(x))
            return y > 0 ? 0.0 : inf;
        // Positive zero has returned above, so x is -0 here and an odd exponent keeps its sign: y
        // = -3 gives -infinity, y = -2 gives infinity.
        if (x == 0.0)
            return y < 0 ? (OddInteger(y) ? -inf : inf) : (OddInteger(y) ? -0.0 : 0.0);
        // From here to the end of the block x is infinite and y finite.
        if (x > 0)
            return y > 0 ? inf : 0.0;
        return y > 0 ? (OddInteger(y) ? -inf : inf) : (OddInteger(y) ? -0.0 : 0.0);
    }
    // Here y is infinite and just the size of x counts: 0.5 to -infinity is infinity. A size of
    // exactly 1 falls through to NaN, where std::pow would give 1.
    const double m = std::fabs(x);
    if (m > 1)
        return y > 0 ? inf : 0.0;
    if (m < 1)
        return y > 0 ? 0.0 : inf;
    return JS_NaN();
}

JS_NATIVE(JS_Math_pow)
{
    double y, x;
    // The exponent is converted before the base, so when both conversions would throw, the
    // exponent's error is the one raised.
    if (!Number(argc, args, 1, &y) || !Number(argc, args, 0, &x))
        return;
    const double p = argc < 2 ? JS_NaN() : Power(x, y);
    SetReal(*result, std::isnan(p) ? JS_NaN() : p);
}

JS_NATIVE(JS_Math_random)
{
    SetReal(*result, Random_Real(1.0));
}

// Ties to even; NaN and results outside 32 bits give -2147483648.
JS_NATIVE(JS_Math_round)
{
    double x;
    if (!Number(argc, args, 0, &x))
        return;
    // nearbyint follows the current rounding mode, so ties go to even just while that is the
    // default: 2.5 gives 2, 3.5 gives 4.
    const double r = std::nearbyint(x);
    const bool fits = !std::isnan(r) && r >= -2147483648.0 && r <= 2147483647.0;
    // The trip through int32_t also drops the sign of zero: -0.4 rounds to -0.0 and comes out as
    // 0.
    SetReal(*result, fits ? double(int32_t(r)) : -2147483648.0);
}

const JSMethod kFunctions[] = {
    {"abs", Unary<Abs>, 0, 0},     {"acos", Unary<Acos>, 0, 0},    {"asin", Unary<Asin>, 0, 0},
    {"atan", Unary<Atan>, 0, 0},   {"atan2", JS_Math_atan2, 0, 0}, {"ceil", Unary<Ceil>, 0, 0},
    {"cos", Unary<Cos>, 0, 0},     {"exp", Unary<Exp>, 0, 0},      {"floor", Unary<Floor>, 0, 0},
    {"log", Unary<Log>, 0, 0},     {"max", JS_Math_max, 0, 0},     {"min", JS_Math_min, 0, 0},
    {"pow", JS_Math_pow, 0, 0},    {"random", JS_Math_random, 0, 0}, {"round", JS_Math_round, 0, 0},
    {"sin", Unary<Sin>, 0, 0},     {"sqrt", Unary<Sqrt>, 0, 0},    {"tan", Unary<Tan>, 0, 0},
};

} // namespace

const JSMethodTable JS_MathFunctions = {kFunctions, std::size(kFunctions)};
