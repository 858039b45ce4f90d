// The JavaScript-style object runtime as the interpreter sees it: the conversions, property
// operations and exception throws that variable access, the argument getters and the text
// conversion call, and the exception state the run loop watches. The runtime installs its
// operations in g_ScriptRuntime when it starts; until then plain fallbacks serve (numbers and
// texts convert, properties are read and written as stored, no accessor or method runs, and a
// throw becomes an execution error).
#pragma once

#include <cstdint>

#include "script/value.h"

class QNObjectBase;
class CScriptRef;
struct VMExecContext;

// A native method run on a primitive string as its this (text), without the String object a
// conversion of this would make.
using ScriptTextMethodFn = void (*)(ScriptValue* result, const ScriptValue* text, int32_t argc, ScriptValue* args);

// Status of a conversion: 0 done, 1 cannot be converted, 2 a script exception is pending.
struct ScriptRuntimeLink {
    int (*toNumber)(ScriptValue* result, const ScriptValue* value);
    int (*toString)(ScriptValue* result, const ScriptValue* value);
    int (*toObject)(ScriptValue* result, const ScriptValue* value);
    bool (*isCallable)(const ScriptValue* value);
    // [[Get]] by name, accessors run; out receives a copy (unset when absent).
    void (*get)(QNObjectBase* object, ScriptValue* out, const char* name);
    // Element read of an object value by key; false when nothing could be read.
    bool (*getElement)(const ScriptValue* object, const ScriptValue* key, ScriptValue* result);
    bool (*canPut)(QNObjectBase* object, const char* name);
    int (*put)(QNObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag);
    void (*callGetter)(QNObjectBase* thisObject, ScriptValue* result, const ScriptValue* accessor);
    void (*callSetter)(QNObjectBase* thisObject, const ScriptValue* value, ScriptValue* accessor);
    // Calls a function value with this and arguments; 1 when it is no function object.
    int (*callValue)(QNObjectBase* thisObject, ScriptValue* result, const ScriptValue* function,
                     int argc, ScriptValue* args);
    void (*throwTypeError)(const char* message);
    void (*throwReferenceError)(const char* message);
    void (*throwRangeError)(const char* message);
    // Reads and calls on a primitive string (text), answered as through the String object a
    // conversion would make, without making it where nothing could tell; each false or null
    // leaves the caller to convert the string as before. textProperty: the -9 read of variable
    // id (result unset when there is none); false before any game code ran. textElement: the
    // -10 read by key (result unset when there is none). textMethod: the form of a native
    // function that runs on the string itself, or null; the names the conversion would have
    // entered in the name table are entered either way.
    bool (*textProperty)(const ScriptValue* text, int32_t id, ScriptValue* result);
    bool (*textElement)(const ScriptValue* text, const ScriptValue* key, ScriptValue* result);
    ScriptTextMethodFn (*textMethod)(const CScriptRef* function, const ScriptValue* text);
};
extern ScriptRuntimeLink g_ScriptRuntime;

// Exception state of the main thread (the throw and unwind machinery sets it).
extern ScriptValue Exception_Value;
extern uint8_t Exception_Thrown;
extern uint8_t Exception_Pending;
extern uint8_t* Exception_UnwindStack;
extern VMExecContext* Exception_CatchContext;

// The fallback text-to-number conversion: the runtime's string grammar (white space, "0x"
// hexadecimal as a wrapping int32, the Infinity forms, strtod in the C locale); NaN when text
// remains.
double Runtime_StringToNumber(const char* text);
