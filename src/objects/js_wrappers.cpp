// The wrapper objects of primitives (Number, Boolean and String objects), ToObject and
// ToInteger, and the String object's property-get operation.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/text/number_text.h"
#include "objects/js_runtime.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"

// Wraps primitive values in objects and converts values to objects and whole numbers.
// F_JS_ToObject picks a wrapper by the value's kind, and each wrapper keeps its primitive in a
// hidden "[[PrimitiveValue]]" property. String objects also keep a UTF-16 copy and one placeholder
// property per code unit. Their property-get operation fills a placeholder with its character the
// first time that index is read, and later reads take it from the cell.
bool IsNaNOrInfinity(double d)
{
    return !std::isfinite(d);
}

// Rounds toward zero: 3.7 gives 3 and -3.7 gives -3. A value that does not convert to a real
// number counts as NaN, which gives 0. Zero and the infinities come back unchanged, so negative
// zero keeps its sign.
double JS_ToInteger(const ScriptValue* value)
{
    ScriptValue number;
    SetReal(number, JS_NaN());
    F_JS_ToNumber(&number, value);
    const double x = ValueKind(number) == VALUE_REAL ? number.real : JS_NaN();
    ReleaseValue(number);
    if (std::isnan(x))
        return 0.0;
    if (x == 0.0 || std::isinf(x))
        return x;
    return x < 0 ? -std::floor(-x) : std::floor(x);
}

// The object is stored in result before the argument is converted, because converting an object
// can run script code. Without an argument the number is 0.
void JS_NewNumberObject(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    QNObjectBase* object = JS_NewObject(JS_NumberPrototype, "Number");
    ReleaseValue(*result);
    JS_SetObject(result, object);
    ScriptValue number;
    SetReal(number, 0.0);
    if (argc > 0 && F_JS_ToNumber(&number, &args[0]) != JS_DONE)
        return;
    object->AddReal("[[PrimitiveValue]]", ValueKind(number) == VALUE_REAL ? number.real : 0.0, 0);
}

void JS_NewBooleanObject(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    QNObjectBase* object = JS_NewObject(JS_BooleanPrototype, "Boolean");
    ReleaseValue(*result);
    JS_SetObject(result, object);
    object->AddBool("[[PrimitiveValue]]", argc > 0 && JS_ToBoolean(&args[0]), 0);
    QNObjectBase* holder = JS_NewObject(JS_ObjectPrototype, nullptr);
    holder->AddObject("constructor", object, PROP_WRITABLE | PROP_CONFIGURABLE);
    // Slot 0 takes the holder object whose "constructor" points back at this object, the same
    // layout F_JS_ScriptRef gives a function.
    ScriptValue* slot0 = object->GetSlotOrEnd(0);
    JS_SetObject(slot0, holder);
    slot0->flags = PROP_WRITABLE | PROP_CONFIGURABLE;
}

void JS_NewStringObject(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    QNObjectBase* object = JS_NewObject(JS_StringPrototype, "String");
    object->getOwnProperty = JS_String_GetOwnProperty;
    ReleaseValue(*result);
    JS_SetObject(result, object);
    ScriptValue text;
    SetUnset(text);
    if (argc > 0) {
        const int status = F_JS_ToString(&text, &args[0]);
        // A pending status means an exception is already under way, so no second one is thrown
        // over it.
        if (status == JS_PENDING)
            return;
        if (status != JS_DONE || ValueKind(text) != VALUE_STRING) {
            ReleaseValue(text);
            JS_ThrowTypeError("Could not convert argument to a string in new String");
            return;
        }
    } else {
        InitValueString(&text, "");
    }
    object->AddValue("[[PrimitiveValue]]", &text, 0);
    // The UTF-16 copy is built from text, so text is released only afterwards. The owned flag then
    // makes the property cell the holder of units, which is why nothing here deletes it.
    auto* units = new C_UTF16String(JS_TextOf(&text));
    ReleaseValue(text);
    object->AddPointer("[[PrimitiveValue_UTF16]]", static_cast<OwnedPointee*>(units), 0);
    if (ScriptValue* cell = object->FindValue("[[PrimitiveValue_UTF16]]"))
        cell->flags = VALUE_FLAG_OWNED;
    char name[16];
    // Length and indexes count UTF-16 units, not characters: "abc" gets the names "0" to "2",
    // while a single character above U+FFFF gets "0" and "1". The undefined values make the
    // indexes visible to enumeration before their text exists.
    for (int32_t i = 0; i < units->length; ++i) {
        std::snprintf(name, sizeof name, "%d", i);
        ScriptValue undefined;
        SetUndefined(undefined);
        object->AddValue(name, &undefined, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
    }
    object->AddReal("length", double(units->length), 0);
}

// Accepts a name only if it is the plain decimal form of a whole number, by converting it and
// comparing the digits with the original. "7" passes; "07" and "1.5" turn into "7" and "1" and
// fail. The magnitude is what gets printed, so "-1" becomes "1" and fails too.
bool JS_StringIndexName(const char* name, double* index)
{
    ScriptValue nameValue;
    InitValueString(&nameValue, name);
    const double n = JS_ToInteger(&nameValue);
    ReleaseValue(nameValue);
    char digits[64];
    double magnitude = std::fabs(n);
    if (!DoubleToText(digits, &magnitude, sizeof digits) || std::strcmp(digits, name) != 0)
        return false;
    *index = n;
    return true;
}

// Three outcomes must be kept apart: unset means the object has no such property, undefined means
// an index past the end, and otherwise out receives the cell's value. A cell that is already
// filled is returned at once, which also serves "length".
void JS_String_GetOwnProperty(QNObjectBase* object, ScriptValue* out, const char* name)
{
    SetUnset(*out);
    const int32_t slot = Variable_FindSlot(object, name);
    ScriptValue* cell = slot >= 0 ? object->FindSlotCell(slot) : nullptr;
    if (cell && ValueKind(*cell) != VALUE_UNDEFINED && ValueKind(*cell) != VALUE_UNSET) {
        *out = *cell;
        return;
    }
    double n = 0;
    if (!JS_StringIndexName(name, &n))
        return;
    C_UTF16String* units = JS_StringObjectUnits(object);
    if (!units || !(n < units->length)) {
        SetUndefined(*out);
        return;
    }
    // The character is kept in its index cell, so that the view handed out stays valid.
    if (!cell)
        cell = object->FindOrAddValue(name);
    if (!cell)
        return;
    // Writing the text replaces the whole cell, so its flags are saved and put back. The view in
    // out is given only the enumerable flag, as a string's characters can be neither changed nor
    // removed.
    const uint32_t flags = cell->flags;
    units->ToUTF8(cell, int32_t(n), 1);
    cell->flags = flags;
    *out = *cell;
    out->flags = PROP_ENUMERABLE;
}

// Undefined and null fail without throwing, which leaves the caller to raise an error that fits
// its own operation, as F_JS_ForInIterator does. An object is returned as itself, not wrapped. The
// local copy exists because the constructors take a non-const argument; it is not released here.
int F_JS_ToObject(ScriptValue* result, const ScriptValue* value)
{
    const uint32_t kind = ValueKind(*value);
    ScriptValue argument = *value;
    if (JS_IsNumberKind(kind)) {
        JS_NewNumberObject(result, nullptr, nullptr, 1, &argument);
    } else if (kind == VALUE_STRING) {
        JS_NewStringObject(result, nullptr, nullptr, 1, &argument);
    } else if (kind == VALUE_BOOL) {
        JS_NewBooleanObject(result, nullptr, nullptr, 1, &argument);
    } else if (kind == VALUE_OBJECT) {
        ReleaseValue(*result);
        CopyValue(*result, *value);
    } else if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) {
        return JS_FAILED;
    } else {
        RuntimeError("unhandled type (%d) for F_JS_ToObject", int(kind));
        return JS_FAILED;
    }
    return JS_DONE;
}

void JS_Global_Unimplemented(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    JS_ThrowReferenceError("unimplemented function");
}
