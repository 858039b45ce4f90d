// The global functions: isNaN, isFinite, parseInt and parseFloat; the four URI functions are
// not provided and throw.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "objects/builtins/builtins.h"
#include "vm/values/c_number.h"

namespace {

// Reads script arguments as numbers, in two ways. isNaN and isFinite convert the whole argument
// through NumberArg, where anything that does not become a real counts as NaN. parseInt and
// parseFloat convert it to a string instead and read a number from its start, ignoring what
// follows. Both store NaN in the result first, so that leaving early needs no further step, and
// once the conversion has succeeded they must release the text on each way out.
double NumberArg(int32_t argc, const ScriptValue* args)
{
    ScriptValue number;
    SetReal(number, JS_NaN());
    F_JS_ToNumber(&number, JS_Arg(argc, args, 0));
    const double d = ValueKind(number) == VALUE_REAL ? number.real : JS_NaN();
    ReleaseValue(number);
    return d;
}

const char* SkipBlanks(const char* p)
{
    while (*p == 9 || *p == 10 || *p == 12 || *p == 13 || *p == 32)
        ++p;
    return p;
}

// 99 is above the largest radix, 36, so any other character, the terminating zero included, ends a
// run of digits.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

JS_NATIVE(JS_Global_isNaN)
{
    JS_SetBool(result, std::isnan(NumberArg(argc, args)));
}

JS_NATIVE(JS_Global_isFinite)
{
    JS_SetBool(result, std::isfinite(NumberArg(argc, args)));
}

JS_NATIVE(JS_Global_parseInt)
{
    SetReal(*result, JS_NaN());
    if (argc < 1)
        return;
    ScriptValue text;
    SetUnset(text);
    const int status = F_JS_ToString(&text, &args[0]);
    if (status != JS_DONE) {
        // Only a failed conversion gets this TypeError; a pending status returns without throwing
        // another one.
        if (status == JS_FAILED)
            JS_ThrowTypeError("parseInt expects a string as the first argument");
        return;
    }
    const char* p = SkipBlanks(JS_TextOf(&text));
    int32_t sign = 1;
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        ++p;
        sign = -1;
    }
    ScriptValue radixValue;
    // Radix 0 stands for "not given" and lets the prefix decide.
    SetReal(radixValue, 0.0);
    if (argc > 1 && F_JS_ToInt32(&radixValue, &args[1]) == JS_PENDING) {
        ReleaseValue(text);
        return;
    }
    int32_t radix = int32_t(radixValue.real);
    // The prefix is skipped for radix 0 or 16 only: "0x1F" gives 31, but with radix 10 it gives 0,
    // because reading stops at the x.
    if ((radix == 0 || radix == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        radix = 16;
        p += 2;
    }
    if (radix == 0)
        radix = 10;
    // Needs a radix from 2 to 36 and at least one digit; otherwise the NaN stays, as for "0x"
    // alone.
    if (radix >= 2 && radix <= 36 && DigitValue(*p) < radix) {
        uint32_t value = 0;
        for (int d; (d = DigitValue(*p)) < radix; ++p)
            value = value * uint32_t(radix) + uint32_t(d);
        SetReal(*result, double(int32_t(sign < 0 ? 0u - value : value)));
    }
    ReleaseValue(text);
}

JS_NATIVE(JS_Global_parseFloat)
{
    SetReal(*result, JS_NaN());
    if (argc < 1)
        return;
    ScriptValue text;
    SetUnset(text);
    const int status = F_JS_ToString(&text, &args[0]);
    if (status != JS_DONE) {
        if (status == JS_FAILED)
            JS_ThrowTypeError("parseFloat expects a string as the first argument");
        return;
    }
    const char* p = SkipBlanks(JS_TextOf(&text));
    char* end = nullptr;
    // Cleared first, since an ERANGE left by earlier code would be taken for this conversion's.
    errno = 0;
    const double value = CNumber_Strtod(p, &end);
    // end still at p means no number was read, and the NaN stays.
    if (end != p) {
        if (errno == ERANGE)
            SetReal(*result, std::isinf(value) ? JS_NaN() : value);
        else
            SetReal(*result, value);
    }
    ReleaseValue(text);
}

const JSMethod kFunctions[] = {
    {"isNaN", JS_Global_isNaN, 0, 6},
    {"isFinite", JS_Global_isFinite, 0, 6},
    {"parseInt", JS_Global_parseInt, 0, 6},
    {"parseFloat", JS_Global_parseFloat, 0, 6},
    {"decodeURI", JS_Global_Unimplemented, 0, 6},
    {"decodeURIComponent", JS_Global_Unimplemented, 0, 6},
    {"encodeURI", JS_Global_Unimplemented, 0, 6},
    {"encodeURIComponent", JS_Global_Unimplemented, 0, 6},
};

} // namespace

const JSMethodTable JS_GlobalFunctions = {kFunctions, std::size(kFunctions)};
