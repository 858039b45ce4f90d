// Object.prototype and the Object constructor with its functions.
#include "script/builtins/builtins.h"
#include "vm/vm_error.h"

namespace {

// Object(value): ToObject of a value, a new plain object for none, undefined or null.
JS_NATIVE(JS_Object_Call)
{
    // The kind is read before argc is tested, so JS_Arg has to give a readable value even for a
    // call without arguments.
    const ScriptValue* value = JS_Arg(argc, args, 0);
    const uint32_t kind = ValueKind(*value);
    if (argc > 0 && kind != VALUE_UNDEFINED && kind != VALUE_NULL) {
        // The kinds listed here go to F_JS_ToObject, which gets result unreleased; another kind,
        // such as VALUE_PTR, stops with a runtime error that prints its number.
        if (JS_IsNumberKind(kind) || kind == VALUE_STRING || kind == VALUE_BOOL || kind == VALUE_OBJECT)
            F_JS_ToObject(result, value);
        else
            RuntimeError("Calling ToObject on an unhandled type %d", int(kind));
        return;
    }
    // The old value is dropped first because the new object is then written over it.
    ReleaseValue(*result);
    JS_SetObject(result, JS_NewPlainObject());
}

const JSMethod kPrototypeMethods[] = {
    {"toString", nullptr, 0, 6},
    {"toLocaleString", nullptr, 0, 6},
    {"valueOf", nullptr, 0, 6},
    {"hasOwnProperty", nullptr, 0, 6},
    {"isPrototypeOf", nullptr, 0, 6},
    {"propertyIsEnumerable", nullptr, 0, 6},
};

// Functions of the constructor itself, which take the object to work on as an argument instead of
// as this.
const JSMethod kFunctions[] = {
    {"getPrototypeOf", nullptr, 1, 6},
    {"getOwnPropertyDescriptor", nullptr, 2, 6},
    {"getOwnPropertyNames", nullptr, 1, 6},
    {"create", nullptr, 2, 6},
    {"defineProperty", nullptr, 3, 6},
    {"defineProperties", nullptr, 2, 6},
    {"seal", nullptr, 1, 6},
    {"freeze", nullptr, 1, 6},
    {"preventExtensions", nullptr, 1, 6},
    {"isSealed", nullptr, 1, 6},
    {"isFrozen", nullptr, 1, 6},
    {"isExtensible", nullptr, 1, 6},
    {"keys", nullptr, 1, 6},
};

} // namespace

const JSMethodTable JS_ObjectPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
const JSMethodTable JS_ObjectFunctions = {kFunctions, std::size(kFunctions)};
const ScriptRefNativeFn JS_Object_CallFn = JS_Object_Call;
// The same native serves both forms, so new Object(v) and Object(v) give the same result.
const ScriptRefNativeFn JS_Object_ConstructFn = JS_Object_Call;
