// The relational, equality and strict-equality comparisons of the JavaScript-style runtime,
// built on its conversions. Two object values are equal when they are one object, or two
// values naming instances with one id (whatever became of the instances).
#include <cstring>

#include "vm/values/js_convert.h"
#include "vm/links/runtime_link.h"
#include "vm/variables/gone_instance.h"

namespace {

// What decides how two values compare for ==: all numbers are one type; every kind outside
// the runtime's types stands for itself.
constexpr uint32_t EQ_NUMBER = 0x1000000;

// Decides <, == and === for script values. JS_RelationalCompare turns both sides into primitives
// and compares them as texts or as numbers. JS_Equals sorts both sides with EqualsTypeOf and
// converts one side per round until SameTypeEquals can answer or no rule fits. JS_StrictEquals
// converts no objects, so it needs no status. The first two work on local values and release them
// before returning, whatever the status.
uint32_t EqualsTypeOf(const ScriptValue* v)
{
    const uint32_t kind = ValueKind(*v);
    return JS_IsNumberKind(kind) ? EQ_NUMBER : kind;
}

// Both values must already have the same EqualsTypeOf, since only x is examined. Numbers may still
// differ in kind, so an int32 5 equals a real 5.0, and NaN equals nothing, itself included. Kinds
// without a case give false.
bool SameTypeEquals(const ScriptValue* x, const ScriptValue* y)
{
    switch (EqualsTypeOf(x)) {
    case EQ_NUMBER: return JS_NumberOf(x) == JS_NumberOf(y);
    case VALUE_STRING: return std::strcmp(JS_TextOf(x), JS_TextOf(y)) == 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return Object_Same(x->obj, y->obj);
    case VALUE_BOOL: return x->real == y->real;
    default: return false;
    }
}

// Replaces *slot by its conversion; on failure throws the TypeError text (status 1).
int ConvertInPlace(ScriptValue* slot, bool toPrimitive, const char* failure)
{
    ScriptValue converted;
    SetUnset(converted);
    int status = toPrimitive ? F_JS_ToPrimitive(&converted, slot, JS_HINT_NUMBER)
                             : F_JS_ToNumber(&converted, slot);
    // The old value is released only after the conversion has finished reading it. On failure the
    // slot keeps its value, so the caller can still release it.
    if (status == JS_DONE) {
        ReleaseValue(*slot);
        MoveValue(*slot, converted);
        return JS_DONE;
    }
    ReleaseValue(converted);
    if (status == JS_FAILED)
        g_ScriptRuntime.throwTypeError(failure);
    return status;
}

} // namespace

int JS_RelationalCompare(ScriptValue* result, const ScriptValue* x, const ScriptValue* y,
                         bool leftFirst)
{
    ScriptValue px, py;
    // Both start unset so that the releases at the end are valid even when the first conversion
    // fails and the second never runs.
    SetUnset(px);
    SetUnset(py);
    int status;
    // The order shows in scripts, because converting an object can call its valueOf or toString.
    // If the first side fails, the second side's methods are not called.
    if (leftFirst) {
        status = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
        if (status == JS_DONE)
            status = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
    } else {
        status = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
        if (status == JS_DONE)
            status = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
    }
    if (status == JS_FAILED)
        g_ScriptRuntime.throwTypeError("Comparison failed to convert left argument to primitive value.");

    if (status == JS_DONE) {
        // Two texts compare as texts, any other pair as numbers: "10" < "9" gives 1.0 because '1'
        // sorts before '9', but 10 < "9" gives 0.0.
        if (ValueKind(px) == VALUE_STRING && ValueKind(py) == VALUE_STRING) {
            // UTF-8 keeps code-point order byte for byte, and a prefix sorts first.
            const int c = std::strcmp(JS_TextOf(&px), JS_TextOf(&py));
            SetReal(*result, c < 0 ? 1.0 : 0.0);
        } else {
            ScriptValue nx, ny;
            SetReal(nx, JS_NaN());
            SetReal(ny, JS_NaN());
            // Both sides are primitives by now, so these calls run no script and cannot fail, and
            // their status needs no check.
            F_JS_ToNumber(&nx, &px);
            F_JS_ToNumber(&ny, &py);
            // A NaN differs from itself, which is what this tests. Undefined lets the caller tell
            // "not comparable" from a plain false.
            if (nx.real != nx.real || ny.real != ny.real)
                SetUndefined(*result);
            else
                SetReal(*result, nx.real < ny.real ? 1.0 : 0.0);
        }
    }
    ReleaseValue(px);
    ReleaseValue(py);
    return status;
}

int JS_Equals(ScriptValue* result, const ScriptValue* x, const ScriptValue* y)
{
    ScriptValue a, b;
    // The loop overwrites its operands with converted values, so it works on copies and leaves x
    // and y as they were.
    CopyValue(a, *x);
    CopyValue(b, *y);
    int status = JS_DONE;
    bool equal = false;
    // Each round turns one side into a simpler type, so the loop ends within a few rounds.
    for (;;) {
        const uint32_t ta = EqualsTypeOf(&a), tb = EqualsTypeOf(&b);
        const bool aNumOrString = ta == EQ_NUMBER || ta == VALUE_STRING;
        const bool bNumOrString = tb == EQ_NUMBER || tb == VALUE_STRING;
        // For true == "1", the first round turns true into 1.0, the second turns "1" into 1.0, and
        // the third compares two numbers and finds them equal.
        if (ta == tb) {
            equal = SameTypeEquals(&a, &b);
        } else if ((ta == VALUE_UNDEFINED && tb == VALUE_NULL) || (ta == VALUE_NULL && tb == VALUE_UNDEFINED)) {
            equal = true;
        } else if (ta == EQ_NUMBER && tb == VALUE_STRING) {
            status = ConvertInPlace(&b, false, "Failed to convert right-hand-side of == to a number.");
            if (status == JS_DONE)
                continue;
        } else if (ta == VALUE_STRING && tb == EQ_NUMBER) {
            status = ConvertInPlace(&a, false, "Failed to convert left-hand-side of == to a number.");
            if (status == JS_DONE)
                continue;
        } else if (ta == VALUE_BOOL) {
            status = ConvertInPlace(&a, false, "Failed to convert left-hand-side of == to a number.");
            if (status == JS_DONE)
                continue;
        } else if (tb == VALUE_BOOL) {
            status = ConvertInPlace(&b, false, "Failed to convert right-hand-side of == to a number.");
            if (status == JS_DONE)
                continue;
        } else if (aNumOrString && tb == VALUE_OBJECT) {
            status = ConvertInPlace(&b, true, "Failed to convert right-hand-side of == to a primitive.");
            if (status == JS_DONE)
                continue;
        } else if (ta == VALUE_OBJECT && bNumOrString) {
            // An object on the left gets a second try before the error.
            ScriptValue primitive;
            SetUnset(primitive);
            status = F_JS_ToPrimitive(&primitive, &a, JS_HINT_NUMBER);
            if (status == JS_DONE) {
                ReleaseValue(a);
                MoveValue(a, primitive);
                continue;
            }
            ReleaseValue(primitive);
            // Only status 1 earns the second try, which may call the object's methods again. A
            // pending exception goes straight to the exit.
            if (status == JS_FAILED)
                status = ConvertInPlace(&a, true, "Failed to convert left-hand-side of == to a primitive.");
            if (status == JS_DONE)
                continue;
        }
        // Pairs that match no rule also end here with equal still false, so null == 0 is false
        // without any conversion.
        break;
    }
    ReleaseValue(a);
    ReleaseValue(b);
    if (status == JS_DONE)
        result->real = equal ? 1.0 : 0.0;
    return status;
}

bool JS_StrictEquals(const ScriptValue* x, const ScriptValue* y)
{
    const uint32_t kx = ValueKind(*x), ky = ValueKind(*y);
    const bool numberX = JS_IsNumberKind(kx) || kx == VALUE_BOOL;
    const bool numberY = JS_IsNumberKind(ky) || ky == VALUE_BOOL;
    // Bools join the numbers before the kinds are compared, so true === 1 holds here, as does an
    // int32 1 against a real 1.0.
    if (numberX && numberY)
        return JS_NumberOf(x) == JS_NumberOf(y);
    if (kx != ky)
        return false;
    switch (kx) {
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_STRING: return std::strcmp(JS_TextOf(x), JS_TextOf(y)) == 0;
    case VALUE_OBJECT: return Object_Same(x->obj, y->obj);
    default: return false;
    }
}
