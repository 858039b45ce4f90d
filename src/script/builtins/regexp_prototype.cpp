// RegExp.prototype and the RegExp constructor.
#include "script/builtins/builtins.h"

namespace {

// Lists the method names of the RegExp prototype and exports the table with a length that
// std::size counts from the array.
const JSMethod kPrototypeMethods[] = {
    {"toString", nullptr, 0, 6},
    {"exec", nullptr, 1, 6},
    {"test", nullptr, 1, 6},
};

} // namespace

const JSMethodTable JS_RegExpPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
const ScriptRefNativeFn JS_RegExp_CallFn = nullptr;
const ScriptRefNativeFn JS_RegExp_ConstructFn = nullptr;
