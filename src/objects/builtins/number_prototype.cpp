// Number.prototype (toString with a radix, toLocaleString, valueOf, toFixed, toExponential,
// toPrecision) and the Number constructor called as a function.
#include <cmath>
#include <cstring>
#include <string>

#include "objects/builtins/builtins.h"
#include "vm/values/c_number.h"

namespace {

// The longest radix text: the buffer's 1,280 bytes with its terminating zero.
constexpr size_t kRadixTextLimit = 1279;

// With no argument the answer is 0. When the conversion does not finish, result keeps what it
// held, and just JS_FAILED raises the TypeError here, since other statuses are passed on as they
// are.
JS_NATIVE(JS_Number_Call)
{
    if (argc < 1) {
        SetReal(*result, 0.0);
        return;
    }
    ScriptValue number;
    SetReal(number, 0.0);
    const int status = F_JS_ToNumber(&number, &args[0]);
    if (status == JS_DONE) {
        // The converted value is handed over to result, so number is not released on this path.
        ReleaseValue(*result);
        MoveValue(*result, number);
        return;
    }
    ReleaseValue(number);
    if (status == JS_FAILED)
        JS_ThrowTypeError("Could not convert to a number");
}

// This's own "[[PrimitiveValue]]" as a number; false after TypeError "NoMessage" when it holds
// no number or bool.
bool PrimitiveOf(CInstance* self, double* x)
{
    // The value starts unset, so a missing this and a missing property both end in the kind test
    // below.
    ScriptValue value;
    SetUnset(value);
    if (QNObjectBase* o = JS_Self(self))
        JS_DefaultGetOwnProperty(o, &value, "[[PrimitiveValue]]");
    if (!JS_IsNumberKind(ValueKind(value)) && ValueKind(value) != VALUE_BOOL) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    *x = JS_NumberOf(&value);
    return true;
}

// Makes the text in a value of its own and releases the old result after that, then moves the text
// in.
void SetNumberText(ScriptValue* result, double x)
{
    ScriptValue n, text;
    SetReal(n, x);
    SetUnset(text);
    F_JS_ToString(&text, &n);
    ReleaseValue(*result);
    MoveValue(*result, text);
}

// ToInteger of ToNumber of a digits argument (NaN gives 0, an infinity stays).
bool Digits(const ScriptValue* value, double* digits)
{
    ScriptValue n;
    SetReal(n, 0.0);
    const int status = F_JS_ToNumber(&n, value);
    if (status != JS_DONE) {
        if (status == JS_FAILED)
            JS_ThrowTypeError("NoMessage");
        return false;
    }
    *digits = JS_ToInteger(&n);
    return true;
}

JS_NATIVE(JS_Number_prototype_toString)
{
    if (!JS_HasClass(JS_Self(self), "Number")) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    double radix = 10;
    // A radix is read when exactly one argument is given and it is not undefined; otherwise 10
    // stands.
    if (argc == 1 && ValueKind(args[0]) != VALUE_UNDEFINED && !Digits(&args[0], &radix))
        return;
    double x;
    if (!PrimitiveOf(self, &x))
        return;
    if (radix == 10) {
        SetNumberText(result, x);
        return;
    }
    // Digits has turned NaN into 0 and kept infinities, so both are refused here, and the cast to
    // int below stays in range.
    if (radix < 2 || radix > 36) {
        JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
        return;
    }
    // An infinity would keep the digit loop below running for ever, as dividing it by the radix
    // leaves it infinite.
    if (!std::isfinite(x)) {
        SetNumberText(result, x);
        return;
    }
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const int r = int(radix);
    double integer;
    // modf gives both parts the sign of x (-2.5 splits into -2 and -0.5), so both are turned
    // positive once the minus is written.
    double fraction = std::modf(x, &integer);
    std::string text;
    if (x < 0) {
        text += '-';
        integer = -integer;
        fraction = -fraction;
    }
    if (integer == 0) {
        text += '0';
    } else {
        std::string digits;
        // Digits come out lowest first and are appended in reverse. For 26 in radix 16: 26 mod 16
        // is 10, 'a', then 1, '1', which reads "1a".
        while (integer >= 1) {
            digits += kDigits[int(std::fmod(integer, r))];
            integer = std::floor(integer / r);
        }
        text.append(digits.rbegin(), digits.rend());
    }
    if (fraction != 0) {
        text += '.';
        // Stops at the buffer's end: an odd radix never reaches an exact zero.
        while (fraction != 0 && text.size() < kRadixTextLimit) {
            double digit;
            // Each step moves one digit before the point and keeps the rest. For 0.625 in radix 2:
            // 1.25 gives '1', 0.5 gives '0', 1.0 gives '1' and leaves 0, so the text is "0.101".
            fraction = std::modf(fraction * r, &digit);
            text += kDigits[int(digit)];
        }
    }
    SetValueString(result, text.c_str());
}

// Applies no locale: the text is the same as that of toString in radix 10.
JS_NATIVE(JS_Number_prototype_toLocaleString)
{
    double x;
    if (!JS_HasClass(JS_Self(self), "Number")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    if (PrimitiveOf(self, &x))
        SetNumberText(result, x);
}

JS_NATIVE(JS_Number_prototype_valueOf)
{
    double x;
    if (!JS_HasClass(JS_Self(self), "Number")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // A bool held as the primitive value is accepted as well and comes back as a real.
    if (PrimitiveOf(self, &x))
        SetReal(*result, x);
}

JS_NATIVE(JS_Number_prototype_toFixed)
{
    double digits = 0;
    if (argc > 0 && !Digits(&args[0], &digits))
        return;
    // The range is checked before the number is read, so a bad digit count throws even for NaN.
    if (digits < 0 || digits > 20) {
        JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
        return;
    }
    double x;
    if (!PrimitiveOf(self, &x))
        return;
    if (std::isnan(x)) {
        SetValueString(result, "NaN");
        return;
    }
    // Large values, infinities included, take the ordinary number text. What remains needs at most
    // a sign, 21 digits, a point and 20 decimals, 43 characters, which fits the buffer below.
    if (std::fabs(x) >= 1e21) {
        SetNumberText(result, x);
        return;
    }
    char text[64];
    CNumber_FormatFixed(text, sizeof text, x, int(digits));
    SetValueString(result, text);
}

JS_NATIVE(JS_Number_prototype_toExponential)
{
    double digits = 5;
    // An explicit undefined counts as no argument here and keeps the 5 digits.
    if (argc > 0 && ValueKind(args[0]) != VALUE_UNDEFINED && !Digits(&args[0], &digits))
        return;
    if (digits < 0 || digits > 20) {
        JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
        return;
    }
    double x;
    if (!PrimitiveOf(self, &x))
        return;
    if (std::isnan(x)) {
        SetValueString(result, "NaN");
        return;
    }
    char text[64];
    CNumber_FormatExponent(text, sizeof text, x, int(digits));
    SetValueString(result, text);
}

JS_NATIVE(JS_Number_prototype_toPrecision)
{
    double x;
    // Without a precision the answer is the ordinary number text, and no range check applies.
    if (argc < 1 || ValueKind(args[0]) == VALUE_UNDEFINED) {
        if (!PrimitiveOf(self, &x))
            return;
        if (std::isnan(x))
            SetValueString(result, "NaN");
        else
            SetNumberText(result, x);
        return;
    }
    double precision = 0;
    if (!Digits(&args[0], &precision))
        return;
    if (precision < 1 || precision > 20) {
        JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
        return;
    }
    if (!PrimitiveOf(self, &x))
        return;
    if (std::isnan(x)) {
        SetValueString(result, "NaN");
        return;
    }
    // Sized for the fixed form of the largest doubles (some 330 characters).
    char text[512];
    const size_t length = CNumber_FormatGeneral(text, sizeof text, x, int(precision));
    // Pads a whole number whose general form is shorter than the precision. If 5 at precision 3 is
    // written as "5", length is 1, so it is formatted again with 3 - 1 = 2 decimals as "5.00".
    // Text with a point is left as it is.
    if (precision > double(length) && !std::strchr(text, '.'))
        CNumber_FormatFixed(text, sizeof text, x, int(precision) - int(length));
    SetValueString(result, text);
}

const JSMethod kPrototypeMethods[] = {
    {"toString", JS_Number_prototype_toString, 0, 6},
    {"toLocaleString", JS_Number_prototype_toLocaleString, 0, 6},
    {"valueOf", JS_Number_prototype_valueOf, 0, 6},
    {"toFixed", JS_Number_prototype_toFixed, 1, 6},
    {"toExponential", JS_Number_prototype_toExponential, 1, 6},
    {"toPrecision", JS_Number_prototype_toPrecision, 1, 6},
};

} // namespace

const JSMethodTable JS_NumberPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
// The function itself sits in the unnamed namespace, so this pointer is how code elsewhere reaches
// it.
const ScriptRefNativeFn JS_Number_CallFn = JS_Number_Call;
