// Boolean.prototype and the Boolean constructor called as a function.
#include "script/builtins/builtins.h"

namespace {

// Converts the first argument to a boolean, false when there is none, and stores it as 1.0 or 0.0;
// args is read before result is released.
JS_NATIVE(JS_Boolean_Call)
{
    const bool b = argc > 0 && JS_ToBoolean(&args[0]);
    ReleaseValue(*result);
    result->real = b ? 1.0 : 0.0;
    result->kind = VALUE_BOOL;
}

const JSMethod kPrototypeMethods[] = {
    {"toString", nullptr, 0, 0},
    {"valueOf", nullptr, 0, 0},
};

} // namespace

const JSMethodTable JS_BooleanPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
const ScriptRefNativeFn JS_Boolean_CallFn = JS_Boolean_Call;
