// Number.prototype and the Number constructor called as a function.
#include "script/builtins/builtins.h"

namespace {

// Converts the first argument to a number, or gives 0 without one. The conversion works on a local
// value, so result keeps its old content until success is known.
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
        ReleaseValue(*result);
        MoveValue(*result, number);
        return;
    }
    // JS_FAILED raises the TypeError here; a status that is neither JS_DONE nor JS_FAILED returns
    // without a throw from this function.
    ReleaseValue(number);
    if (status == JS_FAILED)
        JS_ThrowTypeError("Could not convert to a number");
}

const JSMethod kPrototypeMethods[] = {
    {"toString", nullptr, 0, 6},  {"toLocaleString", nullptr, 0, 6}, {"valueOf", nullptr, 0, 6},
    {"toFixed", nullptr, 1, 6},   {"toExponential", nullptr, 1, 6},  {"toPrecision", nullptr, 1, 6},
};

} // namespace

const JSMethodTable JS_NumberPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
const ScriptRefNativeFn JS_Number_CallFn = JS_Number_Call;
