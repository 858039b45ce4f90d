// Boolean.prototype and the Boolean constructor called as a function.
#include <cstring>

#include "objects/builtins/builtins.h"

namespace {

JS_NATIVE(JS_Boolean_Call)
{
    // With no arguments the && stops before args[0] is read, so the result is false.
    JS_SetBool(result, argc > 0 && JS_ToBoolean(&args[0]));
}

JS_NATIVE(JS_Boolean_prototype_toString)
{
    QNObjectBase* o = JS_Self(self);
    // A receiver of another class raises a TypeError and leaves result unwritten.
    if (!JS_HasClass(o, "Boolean")) {
        JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
        return;
    }
    ScriptValue value;
    JS_DefaultGetOwnProperty(o, &value, "[[PrimitiveValue]]");
    if (ValueKind(value) == VALUE_UNSET)
        SetValueString(result, "unknown-bool");
    else
        SetValueString(result, value.real == 0.0 ? "false" : "true");
}

JS_NATIVE(JS_Boolean_prototype_valueOf)
{
    QNObjectBase* o = JS_Self(self);
    if (!JS_HasClass(o, "Boolean")) {
        JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
        return;
    }
    ScriptValue value;
    JS_DefaultGetOwnProperty(o, &value, "[[PrimitiveValue]]");
    // Without a stored primitive, result stays as the caller passed it, whereas toString writes
    // "unknown-bool".
    if (ValueKind(value) == VALUE_UNSET)
        return;
    // Both halves of the 64-bit payload must be tested: the double 1.0 has one half 0x3FF00000 and
    // the other zero, so checking a single half could report false.
    uint32_t halves[2];
    std::memcpy(halves, &value.i64, sizeof halves);
    JS_SetBool(result, halves[0] != 0 || halves[1] != 0);
}

const JSMethod kPrototypeMethods[] = {
    {"toString", JS_Boolean_prototype_toString, 0, 0},
    {"valueOf", JS_Boolean_prototype_valueOf, 0, 0},
};

} // namespace

// The count follows the array, so a new entry needs no other change here.
const JSMethodTable JS_BooleanPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
const ScriptRefNativeFn JS_Boolean_CallFn = JS_Boolean_Call;
