// String.prototype, the String constructor called as a function, and String.fromCharCode.
#include "script/builtins/builtins.h"

namespace {

// Converts the first argument to text through a local value, which moves into result only on
// success. A missing or unset argument skips the conversion, and the tables below publish the
// names for the prototype and the constructor.
JS_NATIVE(JS_String_Call)
{
    if (argc < 1 || ValueKind(args[0]) == VALUE_UNSET) {
        SetValueString(result, "");
        return;
    }
    ScriptValue text;
    // Gives text a defined kind, since the failure path releases it even when the conversion
    // stored nothing.
    SetUnset(text);
    const int status = F_JS_ToString(&text, &args[0]);
    if (status == JS_DONE) {
        ReleaseValue(*result);
        MoveValue(*result, text);
        return;
    }
    ReleaseValue(text);
    if (status == JS_FAILED)
        JS_ThrowTypeError("NoMessage");
}

// The two locale case methods are bound to JS_Global_Unimplemented, so they do not fall back to
// toLowerCase or toUpperCase.
const JSMethod kPrototypeMethods[] = {
    {"toString", nullptr, 0, 6},
    {"valueOf", nullptr, 0, 6},
    {"charAt", nullptr, 1, 6},
    {"charCodeAt", nullptr, 1, 6},
    {"concat", nullptr, 1, 6},
    {"indexOf", nullptr, 1, 6},
    {"lastIndexOf", nullptr, 1, 6},
    {"localeCompare", nullptr, 1, 6},
    {"match", nullptr, 1, 6},
    {"replace", nullptr, 2, 6},
    {"search", nullptr, 1, 6},
    {"slice", nullptr, 2, 6},
    {"split", nullptr, 2, 6},
    {"substring", nullptr, 2, 6},
    {"toLowerCase", nullptr, 0, 6},
    {"toLocaleLowerCase", JS_Global_Unimplemented, 0, 6},
    {"toUpperCase", nullptr, 0, 6},
    {"toLocaleUpperCase", JS_Global_Unimplemented, 0, 6},
    {"trim", nullptr, 0, 6},
};

const JSMethod kFunctions[] = {
    {"fromCharCode", nullptr, 1, 0},
};

} // namespace

const JSMethodTable JS_StringPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
const JSMethodTable JS_StringFunctions = {kFunctions, std::size(kFunctions)};
const ScriptRefNativeFn JS_String_CallFn = JS_String_Call;
