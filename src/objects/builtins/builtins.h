// The built-in objects of the object runtime, one file each: the method tables JS_Init installs
// (in table order) and the call and construct implementations of the constructors. A table
// entry without a function is a method this runtime does not provide yet: it is not installed.
#pragma once

#include <cstddef>
#include <iterator>

#include "objects/js_runtime.h"
#include "vm/links/runtime_link.h"

struct JSMethodTable {
    const JSMethod* methods;
    size_t count;
};
inline void JS_AddMethods(QNObjectBase* object, const JSMethodTable& table)
{
    JS_AddMethods(object, table.methods, table.count);
}

#define JS_NATIVE(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)

// Function.prototype and the Function constructor.
extern const JSMethodTable JS_FunctionPrototypeMethods;
JS_NATIVE(JS_Function_prototype_Call);
JS_NATIVE(JS_Function_Construct_Empty);

// The global functions (isNaN, parseInt ...).
extern const JSMethodTable JS_GlobalFunctions;

// Object.prototype and Object.
extern const JSMethodTable JS_ObjectPrototypeMethods;
extern const JSMethodTable JS_ObjectFunctions;
extern const ScriptRefNativeFn JS_Object_CallFn;
extern const ScriptRefNativeFn JS_Object_ConstructFn;
// "[object " + the class name of this + "]".
JS_NATIVE(JS_Object_prototype_toString);

// Array.prototype and Array.
extern const JSMethodTable JS_ArrayPrototypeMethods;
extern const JSMethodTable JS_ArrayFunctions;
JS_NATIVE(JS_Array_Construct);

// String.prototype and String.
extern const JSMethodTable JS_StringPrototypeMethods;
extern const JSMethodTable JS_StringFunctions;
extern const ScriptRefNativeFn JS_String_CallFn;
// The this of a String.prototype method: an object (a String object, or whatever call or apply
// gave), a primitive string call.v runs the method on without making its String object, or no
// this at all (both null): a native call without a this object, as the Array methods call their
// callbacks. No this converts to no string: the methods answer as for a this whose ToString
// fails.
struct StringThis {
    QNObjectBase* object;        // null for a primitive string and for no this
    const ScriptValue* text;     // the primitive string while object is null; null for no this
};
#define JS_STRING_METHOD(name) void name(ScriptValue* result, const StringThis& self, int32_t argc, ScriptValue* args)
// ToString of a method's this, its first step, into text (unset on entry; the caller releases
// it); the conversion's status, JS_FAILED for no this. While String.prototype.toString is the
// built-in one (and this has no toString of its own), a String object or primitive answers its
// text without a call, as that call would; otherwise ToString runs on an object value of this,
// a primitive's String object made for it, so that a replaced toString or valueOf sees what it
// always saw.
int JS_StringThisText(const StringThis& self, ScriptValue* text);
// The form of a String.prototype built-in that runs on a primitive string, by its native
// function; null for any other function.
ScriptTextMethodFn JS_StringTextMethod(const CScriptRef* function);
// The methods that take patterns (with RegExp).
JS_STRING_METHOD(JS_String_prototype_match);
JS_STRING_METHOD(JS_String_prototype_replace);
JS_STRING_METHOD(JS_String_prototype_search);
JS_STRING_METHOD(JS_String_prototype_split);

// Math.
extern const JSMethodTable JS_MathFunctions;

// Boolean.prototype and Boolean.
extern const JSMethodTable JS_BooleanPrototypeMethods;
extern const ScriptRefNativeFn JS_Boolean_CallFn;

// The error types: their shared toString and the constructors, in the order they are made.
extern const JSMethodTable JS_ErrorPrototypeMethods;
struct JSErrorType {
    const char* name;
    ScriptRefNativeFn construct;
    QNObjectBase** prototype;
};
extern const JSErrorType JS_ErrorTypes[7];

// Number.prototype and Number.
extern const JSMethodTable JS_NumberPrototypeMethods;
extern const ScriptRefNativeFn JS_Number_CallFn;

// Date.prototype and Date.
extern const JSMethodTable JS_DatePrototypeMethods;
extern const JSMethodTable JS_DateFunctions;
extern const ScriptRefNativeFn JS_Date_CallFn;
extern const ScriptRefNativeFn JS_Date_ConstructFn;

// RegExp.prototype and RegExp.
extern const JSMethodTable JS_RegExpPrototypeMethods;
extern const ScriptRefNativeFn JS_RegExp_CallFn;
extern const ScriptRefNativeFn JS_RegExp_ConstructFn;

// JSON.
extern const JSMethodTable JS_JSONFunctions;
struct json_object;
// The JSON built-ins' conversions of single values, which they install: a script value to a
// new json-c value (null: written as null), and a json-c scalar to a script value.
struct JSONConversions {
    json_object* (*valueToJSON)(const ScriptValue* value);
    void (*scalarToValue)(json_object* value, ScriptValue* out);
};
extern JSONConversions g_JSONConversions;
// The JSON object of a script object: its own enumerable names (named properties, then an
// Array's enumerable elements) with their values; null for an object already being written.
json_object* ObjectToJSON(const ScriptValue* value);
