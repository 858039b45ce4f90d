// The seven error types: their constructors (called or constructed alike) and the toString
// their prototypes share.
#include <string>

#include "objects/builtins/builtins.h"

namespace {

// Creates error objects and turns them into text. Each constructor passes its type name and, as a
// template argument, the address of its prototype variable to MakeError, which reads that variable
// at the time of the call. The table at the end likewise holds addresses, so it can be initialized
// before the prototypes exist. In the other direction, toString reads name and message as
// properties through TextOfProperty and joins them.
template <QNObjectBase** Prototype>
void MakeError(const char* name, ScriptValue* result, int32_t argc, ScriptValue* args)
{
    JS_CreateError(name, *Prototype, result, argc, argc > 0 ? args : nullptr);
}

JS_NATIVE(JS_Error_Construct) { MakeError<&JS_ErrorPrototype>("Error", result, argc, args); }
JS_NATIVE(JS_EvalError_Construct) { MakeError<&JS_EvalErrorPrototype>("EvalError", result, argc, args); }
JS_NATIVE(JS_RangeError_Construct) { MakeError<&JS_RangeErrorPrototype>("RangeError", result, argc, args); }
JS_NATIVE(JS_ReferenceError_Construct)
{
    MakeError<&JS_ReferenceErrorPrototype>("ReferenceError", result, argc, args);
}
JS_NATIVE(JS_SyntaxError_Construct) { MakeError<&JS_SyntaxErrorPrototype>("SyntaxError", result, argc, args); }
JS_NATIVE(JS_TypeError_Construct) { MakeError<&JS_TypeErrorPrototype>("TypeError", result, argc, args); }
JS_NATIVE(JS_URIError_Construct) { MakeError<&JS_URIErrorPrototype>("URIError", result, argc, args); }

// Gives an empty string when the value is unset, its conversion does not finish or the outcome is
// not a string, so the caller cannot tell these from a text that is really empty.
std::string TextOfProperty(QNObjectBase* object, const char* name)
{
    ScriptValue value, text;
    SetUnset(value);
    SetUnset(text);
    JS_Get(object, &value, name);
    std::string out;
    // Copies the characters into out, because text is released before the return.
    if (ValueKind(value) != VALUE_UNSET && F_JS_ToString(&text, &value) == JS_DONE && ValueKind(text) == VALUE_STRING)
        out = JS_TextOf(&text);
    ReleaseValue(text);
    ReleaseValue(value);
    return out;
}

JS_NATIVE(JS_Error_prototype_toString)
{
    QNObjectBase* object = JS_Self(self);
    if (!JS_HasClass(object, "Error")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const std::string name = TextOfProperty(object, "name");
    const std::string message = TextOfProperty(object, "message");
    // The separator appears only between two texts that are not empty: "RangeError" and "bad" give
    // "RangeError: bad", while either one alone stands by itself.
    std::string text = name.empty() ? message : message.empty() ? name : name + ": " + message;
    SetValueString(result, text.c_str());
}

const JSMethod kPrototypeMethods[] = {
    {"toString", JS_Error_prototype_toString, 0, 6},
};

} // namespace

const JSMethodTable JS_ErrorPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};

// Name, constructor and prototype of a row must belong to the same type, matching what its
// constructor passes to MakeError.
const JSErrorType JS_ErrorTypes[7] = {
    {"Error", JS_Error_Construct, &JS_ErrorPrototype},
    {"EvalError", JS_EvalError_Construct, &JS_EvalErrorPrototype},
    {"RangeError", JS_RangeError_Construct, &JS_RangeErrorPrototype},
    {"ReferenceError", JS_ReferenceError_Construct, &JS_ReferenceErrorPrototype},
    {"SyntaxError", JS_SyntaxError_Construct, &JS_SyntaxErrorPrototype},
    {"TypeError", JS_TypeError_Construct, &JS_TypeErrorPrototype},
    {"URIError", JS_URIError_Construct, &JS_URIErrorPrototype},
};
