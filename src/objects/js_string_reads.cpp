// Property reads and method calls on primitive strings, answered as the String object that
// converting the string makes (JS_NewStringObject) would answer them, without making it where
// nothing can tell. That object's own properties are "[[PrimitiveValue]]",
// "[[PrimitiveValue_UTF16]]", the index cells '0' ... 'n-1' (undefined, attributes 7, which its
// property-get answers with the character) and "length" (n, attributes 0); its prototype is
// String.prototype. Where a getter must receive the object, or one of its internal cells is
// read, the object is made as before.
//
// Making the object also enters its property names in the name table, and the slot of every
// name entered later depends on that: each read here enters them as the object would have, in
// its order.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "objects/builtins/builtins.h"
#include "objects/js_runtime.h"
#include "script/string_units.h"
#include "script/variable_names.h"

namespace {

// What the name table holds of the String objects' names: '0' ... 'indexes - 1' (-1 before the
// first object's names), and the slots of the other three. Valid for one generation of the
// tables.
struct StringObjectNames {
    uint32_t generation;
    int32_t indexes;
    int32_t primitive;
    int32_t units;
    int32_t length;
};
StringObjectNames s_names = {0, -1, -1, -1, -1};

// Enters what a String object of n code units enters: "[[PrimitiveValue]]",
// "[[PrimitiveValue_UTF16]]", '0' ... 'n-1', "length", each unless it is there. Only indexes
// past the most any object or read has entered can be new.
void NameStringObject(int32_t n)
{
    const uint32_t generation = Variable_NameTablesGeneration();
    if (s_names.generation != generation)
        s_names = {generation, -1, -1, -1, -1};
    if (s_names.indexes >= n)
        return;
    QNObjectBase* object = JS_StringPrototype;   // whose names a String object's are
    const bool first = s_names.indexes < 0;
    if (first) {
        s_names.primitive = Variable_FindOrAddSlot(object, "[[PrimitiveValue]]");
        s_names.units = Variable_FindOrAddSlot(object, "[[PrimitiveValue_UTF16]]");
        s_names.indexes = 0;
    }
    char name[16];
    for (int32_t i = s_names.indexes; i < n; ++i) {
        std::snprintf(name, sizeof name, "%d", i);
        Variable_FindOrAddSlot(object, name);
    }
    s_names.indexes = n;
    if (first)
        s_names.length = Variable_FindOrAddSlot(object, "length");
}

// Whether slot names one of the index cells of a String object of n code units.
bool IsIndexSlot(int32_t slot, int32_t n)
{
    const char* name = Variable_GetName(nullptr, VARIABLE_KIND_INSTANCE, VARIABLE_ID_USER_BASE + slot);
    if (!name || !*name || (name[0] == '0' && name[1]) || !JS_IsDigitName(name) || std::strlen(name) > 10)
        return false;
    return std::strtoll(name, nullptr, 10) < n;
}

// [[Get]] of a name on the String object of text, made for it.
void GetThroughObject(const ScriptValue* text, const char* name, ScriptValue* result)
{
    ScriptValue made;
    SetUnset(made);
    if (F_JS_ToObject(&made, text) == JS_DONE && JS_ObjectOf(&made))
        JS_Get(made.obj, result, name);
}

// Code unit index of the text (count units) as the object's index cell answers it: the
// character, enumerable only; undefined past the end.
void ReadIndex(const ScriptValue* text, int32_t count, double index, ScriptValue* result)
{
    if (!(index < count)) {
        SetUndefined(*result);
        return;
    }
    JS_SetUnitText(result, String_Units(text).At(int32_t(index)));
    result->flags = PROP_ENUMERABLE;
}

} // namespace

bool JS_TextProperty(const ScriptValue* text, int32_t id, ScriptValue* result)
{
    const int32_t count = String_UnitCount(text);
    NameStringObject(count);
    if (id < VARIABLE_ID_USER_BASE)
        return true;
    const int32_t slot = id - VARIABLE_ID_USER_BASE;
    if (slot == s_names.length) {
        SetReal(*result, double(count));
        return true;
    }
    if (slot == s_names.primitive || slot == s_names.units)
        return false;
    if (IsIndexSlot(slot, count)) {
        SetUndefined(*result);
        result->flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
        return true;
    }
    for (QNObjectBase* o = JS_StringPrototype; o; o = o->prototype) {
        const ScriptValue* cell = Object_StoredCell(o, slot);
        if (!cell || ValueKind(*cell) == VALUE_UNSET)
            continue;
        if (JS_IsAccessorCell(cell))
            return false;   // the getter receives the String object
        CopyValue(*result, *cell);
        return true;
    }
    return true;
}

bool JS_TextElement(const ScriptValue* text, const ScriptValue* key, ScriptValue* result)
{
    const int32_t count = String_UnitCount(text);
    NameStringObject(count);
    // A whole number's text is its decimal digits: the name of an index.
    if (JS_IsNumberKind(ValueKind(*key))) {
        const double d = JS_NumberOf(key);
        if (d >= 0 && d < 2147483648.0 && d == std::floor(d)) {
            ReadIndex(text, count, d, result);
            return true;
        }
    }
    ScriptValue nameValue;
    SetUnset(nameValue);
    if (F_JS_ToString(&nameValue, key) == JS_DONE && ValueKind(nameValue) == VALUE_STRING) {
        const char* name = JS_TextOf(&nameValue);
        double index = 0;
        if (std::strcmp(name, "length") == 0) {
            SetReal(*result, double(count));
        } else if (std::strcmp(name, "[[PrimitiveValue]]") == 0 || std::strcmp(name, "[[PrimitiveValue_UTF16]]") == 0) {
            GetThroughObject(text, name, result);
        } else if (JS_StringIndexName(name, &index)) {
            ReadIndex(text, count, index, result);
        } else {
            ScriptValue found;
            JS_FindProperty(JS_StringPrototype, &found, name);
            if (JS_IsAccessorCell(&found))
                GetThroughObject(text, name, result);
            else if (ValueKind(found) != VALUE_UNSET)
                CopyValue(*result, found);
        }
    }
    ReleaseValue(nameValue);
    return true;
}

ScriptTextMethodFn JS_TextMethod(const CScriptRef* function, const ScriptValue* text)
{
    const ScriptTextMethodFn method = JS_StringTextMethod(function);
    if (method)
        NameStringObject(String_UnitCount(text));
    return method;
}
