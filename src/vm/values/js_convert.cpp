// Conversions of script values by the rules of the JavaScript-style runtime. Objects are turned
// into primitives through their valueOf and toString methods, which the object runtime reads
// and calls through the interpreter's runtime link.
#include "vm/values/js_convert.h"

#include <cmath>
#include <cstring>

#include "core/text/number_text.h"
#include "script/object_base.h"
#include "vm/links/runtime_link.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"
#include "vm/variables/gone_instance.h"

namespace {

// Turns script values into primitives, numbers, 32-bit integers, texts and truth values, and looks
// names up along prototype chains. The number and text conversions handle primitives directly; an
// object goes through F_JS_ToPrimitive, JS_Object_DefaultValue and TryMethod, which may run
// script, and the primitive that comes back is converted in turn. A pending exception travels up
// the same path and reaches the caller as status 2.
bool IsPrimitiveKind(uint32_t kind)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
        return true;
    default:
        return false;
    }
}

bool IsNumberHint(int hint)
{
    return hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64;
}

// Calls the method 'name' of object with no arguments when it is callable. Returns 0 with a
// primitive in result, 2 when the call left an exception pending, 1 for any other outcome.
int TryMethod(QNObjectBase* object, ScriptValue* result, const char* name)
{
    ScriptValue method;
    SetUnset(method);
    g_ScriptRuntime.get(object, &method, name);
    // Failure is the starting answer. A method that is missing, not callable or returns an object
    // leaves it at 1, which sends JS_Object_DefaultValue on to its second method.
    int status = JS_FAILED;
    if (JS_IsCallable(&method)) {
        ScriptValue returned;
        SetReal(returned, 0.0);
        int called = g_ScriptRuntime.callValue(object, &returned, &method, 0, nullptr);
        // The pending flag is tested beside the status, so an exception raised during the call
        // counts even if the call reports done.
        if (called == JS_PENDING || Exception_Pending) {
            status = JS_PENDING;
        } else if (called == JS_DONE && IsPrimitiveKind(ValueKind(returned))) {
            MoveValue(*result, returned);
            status = JS_DONE;
        }
        ReleaseValue(returned);
    }
    ReleaseValue(method);
    return status;
}

// ECMAScript ToUint32 of a number: the low 32 bits of the integer part, 0 for NaN, the
// infinities and magnitudes of 2^63 or more.
uint32_t NumberToUint32(double d)
{
    // The negated less-than also catches NaN, which fails every comparison. The cast to int64_t
    // below needs a value in range.
    if (!(std::fabs(d) < 9223372036854775808.0))
        return 0;
    // Going through int64_t keeps the two's complement bits of negatives: -1.5 truncates to -1 and
    // gives 0xFFFFFFFF, while 4294967298.0 gives 2.
    return uint32_t(uint64_t(int64_t(std::trunc(d))));
}

int ToInt32Bits(ScriptValue* result, const ScriptValue* value, bool isSigned)
{
    ScriptValue number;
    // The NaN matters for kinds that F_JS_ToNumber leaves untouched while reporting done: they end
    // up as 0 here.
    SetReal(number, JS_NaN());
    int status = F_JS_ToNumber(&number, value);
    if (status != JS_DONE) {
        ReleaseValue(number);
        return status;
    }
    uint32_t bits = NumberToUint32(number.real);
    // Bits 0xFFFFFFFF become -1.0 when signed and 4294967295.0 when unsigned.
    SetReal(*result, isSigned ? double(int32_t(bits)) : double(bits));
    return JS_DONE;
}

} // namespace

double JS_NaN()
{
    double d;
    std::memcpy(&d, &JS_NAN_BITS, sizeof d);
    return d;
}

bool JS_IsNumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

double JS_NumberOf(const ScriptValue* value)
{
    switch (ValueKind(*value)) {
    case VALUE_INT32: return value->i32;
    case VALUE_INT64: return double(value->i64);
    // Bools land here too, since their payload is a double. Callers must rule out other kinds
    // first, or unrelated payload bits would be read as a number.
    default: return value->real;
    }
}

int F_JS_ToPrimitive(ScriptValue* result, const ScriptValue* value, int hint)
{
    const uint32_t kind = ValueKind(*value);
    if (IsPrimitiveKind(kind)) {
        CopyValue(*result, *value);
        return JS_DONE;
    }
    // A null object pointer fails quietly with 1, while kinds such as arrays and pointers also
    // raise the runtime error below.
    if (kind == VALUE_OBJECT)
        return value->obj ? JS_Object_DefaultValue(Object_Converted(value->obj), result, hint) : JS_FAILED;
    RuntimeError("unhandled type for F_JS_ToPrimitive (%d)", int(kind));
    return JS_FAILED;
}

int JS_Object_DefaultValue(QNObjectBase* object, ScriptValue* result, int hint)
{
    // Without a usable hint, objects of class "Date" prefer their text and others their number, so
    // a Date tries toString first.
    if (!IsNumberHint(hint) && hint != JS_HINT_STRING) {
        const bool isDate = object->className && std::strcmp(object->className, "Date") == 0;
        hint = isDate ? JS_HINT_STRING : JS_HINT_NUMBER;
    }
    const char* first = hint == JS_HINT_STRING ? "toString" : "valueOf";
    const char* second = hint == JS_HINT_STRING ? "valueOf" : "toString";
    int status = TryMethod(object, result, first);
    // Only status 1 moves on to the second method. After a primitive or a pending exception no
    // further script may run.
    if (status != JS_FAILED)
        return status;
    return TryMethod(object, result, second);
}

bool JS_IsCallable(const ScriptValue* value)
{
    const uint32_t kind = ValueKind(*value);
    if (kind == VALUE_OBJECT)
        return value->obj && value->obj->IsFunction();
    if (IsPrimitiveKind(kind) || kind == VALUE_UNSET)
        return false;
    RuntimeError("unhandled type for JS_IsCallable %d", int(kind));
    return false;
}

bool JS_ToBoolean(const ScriptValue* value)
{
    switch (ValueKind(*value)) {
    case VALUE_REAL:
    // NaN needs its own test because NaN != 0.0 is true.
    case VALUE_BOOL: return value->real != 0.0 && !std::isnan(value->real);
    case VALUE_INT32: return value->i32 != 0;
    case VALUE_INT64: return value->i64 != 0;
    // Only the empty text is false; "0" and "false" both count as true.
    case VALUE_STRING: return JS_TextOf(value)[0] != '\0';
    case VALUE_UNDEFINED:
    case VALUE_NULL: return false;
    case VALUE_OBJECT: return true;
    default:
        RuntimeError("unhandled type (%d) for JS_ToBoolean", int(ValueKind(*value)));
        return false;
    }
}

int F_JS_ToNumber(ScriptValue* result, const ScriptValue* value)
{
    switch (ValueKind(*value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64: SetReal(*result, JS_NumberOf(value)); return JS_DONE;
    case VALUE_UNDEFINED: SetReal(*result, JS_NaN()); return JS_DONE;
    case VALUE_NULL: SetReal(*result, 0.0); return JS_DONE;
    case VALUE_STRING: SetReal(*result, Runtime_StringToNumber(JS_TextOf(value))); return JS_DONE;
    case VALUE_OBJECT: {
        ScriptValue primitive;
        SetUnset(primitive);
        int status = F_JS_ToPrimitive(&primitive, value, JS_HINT_NUMBER);
        // The recursion is one level deep, because a done status from F_JS_ToPrimitive means the
        // value is no longer an object.
        if (status == JS_DONE)
            status = F_JS_ToNumber(result, &primitive);
        ReleaseValue(primitive);
        return status;
    }
    default: return JS_DONE;
    }
}

int F_JS_ToInt32(ScriptValue* result, const ScriptValue* value)
{
    return ToInt32Bits(result, value, true);
}

int F_JS_ToUint32(ScriptValue* result, const ScriptValue* value)
{
    return ToInt32Bits(result, value, false);
}

int F_JS_ToString(ScriptValue* result, const ScriptValue* value)
{
    char text[256];
    const uint32_t kind = ValueKind(*value);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
        double d = JS_NumberOf(value);
        if (d == 0.0)
            d = 0.0;   // -0 prints as "0"
        if (!DoubleToText(text, &d, sizeof text))
            std::strcpy(text, "NaN");
        break;
    }
    // Strings are copied and return here, so the size of the text buffer puts no limit on their
    // length.
    case VALUE_STRING: CopyValue(*result, *value); return JS_DONE;
    case VALUE_UNDEFINED: std::strcpy(text, "undefined"); break;
    case VALUE_NULL: std::strcpy(text, "null"); break;
    case VALUE_BOOL: std::strcpy(text, value->real != 0.0 ? "true" : "false"); break;
    case VALUE_OBJECT: {
        ScriptValue primitive;
        SetUnset(primitive);
        int status = F_JS_ToPrimitive(&primitive, value, JS_HINT_STRING);
        if (status == JS_DONE && F_JS_ToString(result, &primitive) != JS_DONE)
            status = JS_FAILED;
        ReleaseValue(primitive);
        return status;
    }
    default: std::strcpy(text, "[[unknown]]"); break;
    }
    InitValueString(result, text);
    return JS_DONE;
}

QNObjectBase* JS_FindProperty(QNObjectBase* object, ScriptValue* out, const char* name)
{
    SetUnset(*out);
    for (QNObjectBase* o = object; o; o = o->prototype) {
        if (o->getOwnProperty) {
            o->getOwnProperty(o, out, name);
        } else if (o->propertyMap() || o->HasDeferred()) {
            int32_t slot = Variable_FindSlot(o, name);
            // This is a plain copy that takes no reference, so the caller must not release it as
            // if it owned one.
            if (const ScriptValue* cell = slot >= 0 ? o->FindSlotCell(slot) : nullptr)
                *out = *cell;
        }
        // Only unset moves the search to the prototype. An own property that holds undefined ends
        // it and hides a property of the same name further up.
        if (ValueKind(*out) != VALUE_UNSET)
            return o;
    }
    return nullptr;
}

void JS_GetProperty(QNObjectBase* object, ScriptValue* out, const char* name)
{
    JS_FindProperty(object, out, name);
}
