// Property access of the object runtime: the standard get, delete and define operations of
// plain objects with their attribute rules, [[Get]], [[CanPut]] and [[Put]] along the prototype
// chain, and the element writes of Array and Arguments objects.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/system/console.h"
#include "objects/js_runtime.h"
#include "script/variable_names.h"
#include "vm/variables/gone_instance.h"

namespace {

// Reads, writes, defines and deletes named properties under three attribute bits. JS_Put asks
// JS_CanPut first, then rewrites an own data property, calls a setter found along the prototype
// chain, or defines a new property. Own reads, defines and deletes use the operation of the
// nearest object in the chain that has one; the JS_Default functions do the work on the cells.
// Array and Arguments elements live in a separate store and are reached by digit names. Values
// from JS_GetOwnProperty are plain struct copies that are not released here, so treat them as
// borrowed.
constexpr uint32_t kAttributeBits = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;

// The stored cell of a name on an object, never made.
ScriptValue* OwnCell(QNObjectBase* object, const char* name)
{
    const int32_t slot = Variable_FindSlot(object, name);
    if (slot < 0)
        return nullptr;
    // A slot inside the flat array is read directly; a higher slot, or an object without the
    // array, goes through FindSlotCell.
    if (object->slots && uint32_t(slot) < object->slotCount)
        return &object->slots[slot];
    return object->FindSlotCell(slot);
}

template <typename Op>
Op ChainOperation(QNObjectBase* object, Op QNObjectBase::*member)
{
    // The member pointer chooses which operation to look for. With none in the chain the result is
    // null: define and delete then use the defaults, and a read stays unset.
    for (QNObjectBase* o = object; o; o = o->prototype)
        if (o->*member)
            return o->*member;
    return nullptr;
}

bool IsAbsentOrUndefined(const ScriptValue* v)
{
    const uint32_t kind = ValueKind(*v);
    // A stored undefined counts as absent, so JS_CanPut and JS_DefaultDefineOwnProperty judge such
    // a property as if it were not there.
    return kind == VALUE_UNSET || kind == VALUE_UNDEFINED;
}

// Slot i of an accessor object holds a function (kind accessor).
QNObjectBase* AccessorPart(const ScriptValue* accessor, int i)
{
    const ScriptValue* cell = accessor->obj->FindSlotCell(i);
    if (!cell || ValueKind(*cell) == VALUE_UNSET || ValueKind(*cell) == VALUE_UNDEFINED)
        return nullptr;
    return cell->obj;
}

// Whether a property definition leaves the value as it was: two objects are the same when ==
// and === take them as one (one object, or two values naming instances with one id).
bool SameValue(const ScriptValue* a, const ScriptValue* b)
{
    const uint32_t kind = ValueKind(*a);
    // Kinds must match before values are compared, so an int32 3 and a real 3.0 are different
    // here.
    if (kind != ValueKind(*b))
        return false;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        const double x = JS_NumberOf(a), y = JS_NumberOf(b);
        // NaN is never the same as NaN, so redefining a NaN property counts as a change.
        return !std::isnan(x) && x == y;
    }
    case VALUE_STRING: return std::strcmp(JS_TextOf(a), JS_TextOf(b)) == 0;
    case VALUE_OBJECT: return Object_Same(a->obj, b->obj);
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    default: return false;
    }
}

// A digit name as an index in 64 bits (never wrapping to a smaller index).
uint64_t DigitIndex(const char* name)
{
    uint64_t index = 0;
    for (const char* p = name; *p; ++p) {
        index = index * 10 + uint64_t(*p - '0');
        // The limit is 68719476720, tested after each digit, so the sum cannot overflow 64 bits.
        // "4294967296" comes back as itself and not as 0; "99999999999" passes the limit and gives
        // UINT64_MAX. The name must hold digits only.
        if (index > 0xFFFFFFFFull * 16)
            return UINT64_MAX;
    }
    return index;
}

} // namespace

bool JS_IsDigitName(const char* name)
{
    // An empty name passes this loop and gives true, which is why the callers also test *name.
    for (const char* p = name; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

void JS_DefaultGetOwnProperty(QNObjectBase* object, ScriptValue* out, const char* name)
{
    SetUnset(*out);
    // With no map, no slots and nothing deferred there is no cell to find, so the result stays
    // unset.
    if (!object->propertyMap() && !object->slots && !object->HasDeferred())
        return;
    if (const ScriptValue* cell = OwnCell(object, name))
        *out = *cell;
}

void JS_GetOwnProperty(QNObjectBase* object, ScriptValue* out, const char* name)
{
    SetUnset(*out);
    if (GetOwnPropertyFn get = ChainOperation(object, &QNObjectBase::getOwnProperty))
        get(object, out, name);
}

void JS_Get(QNObjectBase* object, ScriptValue* out, const char* name)
{
    // The output is released first, so the caller must pass an initialised value.
    ReleaseValue(*out);
    ScriptValue found;
    JS_GetProperty(object, &found, name);
    // An absent name gives unset, while an accessor without a getter gives undefined, so a caller
    // can tell them apart. A getter is called with the object the read began on, not the one that
    // holds the accessor.
    if (ValueKind(found) == VALUE_UNSET) {
        SetUnset(*out);
    } else if (JS_IsAccessorCell(&found)) {
        if (AccessorPart(&found, 0))
            JS_CallGetter(object, out, &found);
        else
            SetUndefined(*out);
    } else {
        CopyValue(*out, found);
    }
}

bool JS_CanPut(QNObjectBase* object, const char* name)
{
    ScriptValue own;
    JS_GetOwnProperty(object, &own, name);
    // For an own accessor the writable bit plays no part; having a setter decides.
    if (JS_IsAccessorCell(&own))
        return AccessorPart(&own, 1) != nullptr;
    if (!IsAbsentOrUndefined(&own))
        return (own.flags & PROP_WRITABLE) != 0;
    ScriptValue inherited;
    JS_GetProperty(object, &inherited, name);
    if (ValueKind(inherited) == VALUE_UNSET || JS_IsAccessorCell(&inherited) ||
        ValueKind(inherited) == VALUE_UNDEFINED)
        return object->IsExtensible();
    // An inherited read-only value blocks the write even on an extensible object. Link gives
    // "constructor" on the array prototype attributes of 0, so an object inheriting from it cannot
    // gain its own "constructor" by assignment.
    return (inherited.flags & PROP_WRITABLE) != 0;
}

// The default operation returns 1 when the definition was stored or changed nothing, 0 when it was
// refused and 2 when it was refused with throwFlag set. It throws nothing itself, so a caller that
// wants an error must act on the 2.
int JS_DefineOwnProperty(QNObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag)
{
    DefineOwnPropertyFn define = ChainOperation(object, &QNObjectBase::defineOwnProperty);
    return (define ? define : JS_DefaultDefineOwnProperty)(object, name, descriptor, throwFlag);
}

void JS_Delete(QNObjectBase* object, ScriptValue* out, const char* name, bool strict)
{
    DeletePropertyFn del = ChainOperation(object, &QNObjectBase::deleteProperty);
    (del ? del : JS_DefaultDelete)(object, out, name, strict);
}

int JS_Put(QNObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag)
{
    if (!JS_CanPut(object, name)) {
        if (throwFlag)
            JS_ThrowTypeError("NoMessage");
        return 0;
    }
    ScriptValue own;
    JS_GetOwnProperty(object, &own, name);
    if (ValueKind(own) != VALUE_UNSET && !JS_IsAccessorCell(&own)) {
        ScriptValue descriptor = *value;
        // An assignment keeps the property's old attributes. The flags that came with the value
        // are replaced, so they cannot alter what the property allows.
        descriptor.flags = own.flags & kAttributeBits;
        // Element stores are not reached by the default define, so these two classes have their
        // own writers, which hand names that are not digits back to JS_DefineOwnProperty.
        if (JS_HasClass(object, "Array")) {
            JS_Array_PutElement(object, &descriptor, name);
            return 1;
        }
        if (JS_HasClass(object, "Arguments")) {
            JS_Arguments_PutElement(object, &descriptor, name);
            return 1;
        }
        return JS_DefineOwnProperty(object, name, &descriptor, throwFlag);
    }
    // Reached when the object has no such property or has an accessor. The nearest object with the
    // name decides: an accessor gets its setter called with the original object, and a data value
    // ends the walk, hiding any setter further up.
    for (QNObjectBase* o = object; o; o = o->prototype) {
        ScriptValue found;
        JS_GetOwnProperty(o, &found, name);
        if (ValueKind(found) == VALUE_UNSET)
            continue;
        if (JS_IsAccessorCell(&found)) {
            JS_CallSetter(object, value, &found);
            return 1;
        }
        break;
    }
    ScriptValue descriptor = *value;
    // A property made by plain assignment is enumerable, configurable and writable.
    descriptor.flags = kAttributeBits;
    return JS_DefineOwnProperty(object, name, &descriptor, throwFlag);
}

void JS_Array_PutElement(QNObjectBase* object, const ScriptValue* descriptor, const char* name)
{
    if (!JS_IsDigitName(name) || !*name) {
        JS_DefineOwnProperty(object, name, descriptor, false);
        return;
    }
    const uint64_t index = DigitIndex(name);
    QNObjectBase* store = JS_ElementStore(object);
    if (!store)
        return;
    // Checked while the index is still 64 bits wide; cast to 32 bits, 4294967296 would land on
    // element 0.
    if (index >= JS_MAX_ELEMENTS) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    JS_StoreElement(store, uint32_t(index), descriptor);
}

void JS_Arguments_PutElement(QNObjectBase* object, const ScriptValue* descriptor, const char* name)
{
    if (!JS_IsDigitName(name) || !*name) {
        JS_DefineOwnProperty(object, name, descriptor, false);
        return;
    }
    QNObjectBase* store = JS_ElementStore(object);
    const uint64_t index = DigitIndex(name);
    // An Arguments store does not grow here: for a call with two arguments, a write to "2" is
    // dropped.
    if (!store || index >= store->slotCount)
        return;
    JSWriteTarget target(object);
    ScriptValue& cell = store->slots[index];
    AssignCopy(cell, *descriptor);
    cell.flags = descriptor->flags & kAttributeBits;
}

void JS_DefaultDelete(QNObjectBase* object, ScriptValue* out, const char* name, bool strict)
{
    SetUndefined(*out);   // the caller's value may be uninitialised
    JS_SetBool(out, false);
    // Elements are cleared in place and the store keeps its length: deleting "1" of three leaves
    // slotCount at 3. Their configurable bit is not consulted.
    if (JS_IsDigitName(name) && *name && (JS_HasClass(object, "Array") || JS_HasClass(object, "Arguments"))) {
        QNObjectBase* store = JS_ElementStore(object);
        const uint64_t index = DigitIndex(name);
        if (!store || index >= store->slotCount)
            return;
        ReleaseValue(store->slots[index]);
        store->slots[index].flags = PROP_WRITABLE | PROP_CONFIGURABLE;
        JS_SetBool(out, true);
        return;
    }
    ScriptValue* cell = OwnCell(object, name);
    // Deleting a name that is not there succeeds.
    if (!cell || ValueKind(*cell) == VALUE_UNSET) {
        JS_SetBool(out, true);
        return;
    }
    if (cell->flags & PROP_CONFIGURABLE) {
        ReleaseValue(*cell);
        // The cell stays and is marked unset, which lookups here read as absent. The name can be
        // defined again later with new attributes.
        SetUnset(*cell);
        JS_SetBool(out, true);
        return;
    }
    // The result is already false from the top; strict mode adds the error.
    if (strict)
        JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
}

int JS_DefaultDefineOwnProperty(QNObjectBase* object, const char* name, const ScriptValue* descriptor,
                                bool throwFlag)
{
    JSWriteTarget target(object);
    const int refuse = throwFlag ? 2 : 0;
    const uint32_t descFlags = descriptor->flags & kAttributeBits;
    ScriptValue current;
    JS_GetOwnProperty(object, &current, name);
    // A property holding undefined also comes this way, so it needs an extensible object and its
    // old attributes are simply replaced.
    if (IsAbsentOrUndefined(&current)) {
        if (!object->IsExtensible())
            return refuse;
        ScriptValue* cell = object->FindOrAddValue(name);
        if (!cell)
            return refuse;
        AssignCopy(*cell, *descriptor);
        // Attributes come from the descriptor, but its owned bit describes the descriptor's own
        // value and must not carry over into the cell.
        cell->flags = descriptor->flags & ~VALUE_FLAG_OWNED;
        return 1;
    }
    if (ValueKind(*descriptor) == VALUE_UNSET)
        return 1;
    const uint32_t curFlags = current.flags & kAttributeBits;
    if (SameValue(&current, descriptor) && current.flags == descriptor->flags)
        return 1;
    // A property that is not configurable can become neither configurable nor newly enumerable.
    if (!(curFlags & PROP_CONFIGURABLE)) {
        if (descFlags & PROP_CONFIGURABLE)
            return refuse;
        if ((descFlags & PROP_ENUMERABLE) && !(curFlags & PROP_ENUMERABLE))
            return refuse;
    }
    const bool currentIsData = !JS_IsAccessorCell(&current);
    const bool descriptorIsAccessor = JS_IsAccessorCell(descriptor);
    uint32_t newFlags = descFlags;
    // True when the property changes type: data to accessor compares true with true, accessor to
    // data false with false. Such a change needs the configurable bit.
    if (currentIsData == descriptorIsAccessor) {
        if (!(curFlags & PROP_CONFIGURABLE))
            return refuse;
        // Enumerable and configurable survive the change only when both sides have them. A current
        // property with just configurable and a descriptor with all three bits gives writable and
        // configurable, not enumerable.
        newFlags = (descFlags & PROP_WRITABLE) | (descFlags & curFlags & (PROP_ENUMERABLE | PROP_CONFIGURABLE));
    } else if (!currentIsData) {
        // Redefining an accessor with another: noted, and the store goes on.
        DebugConsole->Output("%s\n", "these are both accessors i guess??");
    } else if (!(curFlags & (PROP_CONFIGURABLE | PROP_WRITABLE))) {
        // A fixed, read-only value accepts nothing but its own value again, still not writable.
        // Math.PI has attributes of 0, so defining it as 3 is refused.
        if ((descFlags & PROP_WRITABLE) || !SameValue(&current, descriptor))
            return refuse;
    }
    ScriptValue* cell = object->FindOrAddValue(name);
    if (!cell)
        return refuse;
    AssignCopy(*cell, *descriptor);
    cell->flags = newFlags;
    return 1;
}

// Returns 0 on success and 1 on failure, the opposite sense to JS_DefineOwnProperty. A value that
// is not an object fails before the descriptor is touched.
int JS_ToPropertyDescriptor(ScriptValue* descriptor, const ScriptValue* object)
{
    QNObjectBase* o = JS_ObjectOf(object);
    if (!o)
        return 1;
    ReleaseValue(*descriptor);
    uint32_t bits = 0;
    // Remembers that "value" or "writable" was present, since a descriptor may not mix them with
    // "get" or "set".
    bool valueOrWritable = false;
    ScriptValue field;
    JS_GetProperty(o, &field, "value");
    if (ValueKind(field) != VALUE_UNSET) {
        CopyValue(*descriptor, field);
        valueOrWritable = true;
    }
    static const struct {
        const char* name;
        uint32_t bit;
    } kFlags[] = {{"enumerable", PROP_ENUMERABLE}, {"configurable", PROP_CONFIGURABLE}, {"writable", PROP_WRITABLE}};
    for (const auto& f : kFlags) {
        JS_GetProperty(o, &field, f.name);
        if (ValueKind(field) == VALUE_UNSET)
            continue;
        // A field that is present but false leaves its bit clear, just as a missing one does.
        // "writable" still marks the descriptor as data, even when false.
        if (JS_ToBoolean(&field))
            bits |= f.bit;
        if (f.bit == PROP_WRITABLE)
            valueOrWritable = true;
    }
    QNObjectBase* accessor = nullptr;
    // The part number is also the accessor slot: 0 for "get", 1 for "set".
    for (int part = 0; part < 2; ++part) {
        JS_GetProperty(o, &field, part == 0 ? "get" : "set");
        if (ValueKind(field) == VALUE_UNSET)
            continue;
        const bool callable = JS_IsCallable(&field);
        // An explicit undefined is allowed and leaves that part empty; any other value that cannot
        // be called fails. The descriptor is released so that no half-built result is left.
        if ((ValueKind(field) != VALUE_UNDEFINED && !callable) || valueOrWritable) {
            ReleaseValue(*descriptor);
            return 1;
        }
        // Made at the first of the two fields and shared by both, so "get" and "set" end up in one
        // accessor object.
        if (!accessor) {
            accessor = JS_NewAccessor(nullptr, nullptr);
            ReleaseValue(*descriptor);
            JS_SetObject(descriptor, accessor);
        }
        if (callable) {
            ScriptValue* cell = accessor->GetSlotOrEnd(part);
            cell->obj = field.obj;
            cell->flags = 0;
            cell->kind = VALUE_ACCESSOR;
        }
    }
    // Set last because JS_SetObject clears the flags.
    descriptor->flags = bits;
    return 0;
}

void JS_FromPropertyDescriptor(ScriptValue* result, const ScriptValue* descriptor)
{
    // The result must be initialised on entry. For an absent or undefined descriptor it is left as
    // released and no object is made.
    ReleaseValue(*result);
    if (ValueKind(*descriptor) == VALUE_UNSET || ValueKind(*descriptor) == VALUE_UNDEFINED)
        return;
    QNObjectBase* object = JS_NewPlainObject();
    JS_SetObject(result, object);
    auto define = [&](const char* name, const ScriptValue& v) {
        // Works on a copy with all three bits set, so the fields of the new object are ordinary
        // ones whatever attributes the described property has.
        ScriptValue d = v;
        d.flags = kAttributeBits;
        JS_DefineOwnProperty(object, name, &d, false);
    };
    auto boolean = [](bool b) {
        ScriptValue v;
        SetUndefined(v);
        JS_SetBool(&v, b);
        return v;
    };
    if (JS_IsAccessorCell(descriptor)) {
        // Both names are defined even when a part is missing; the missing one holds undefined.
        for (int part = 0; part < 2; ++part) {
            ScriptValue v;
            SetUndefined(v);
            if (QNObjectBase* fn = AccessorPart(descriptor, part))
                JS_SetObject(&v, fn);
            define(part == 0 ? "get" : "set", v);
        }
    } else {
        define("value", *descriptor);
        // "writable" is reported for data properties only; "enumerable" and "configurable" below
        // apply to both types.
        define("writable", boolean(descriptor->flags & PROP_WRITABLE));
    }
    define("enumerable", boolean(descriptor->flags & PROP_ENUMERABLE));
    define("configurable", boolean(descriptor->flags & PROP_CONFIGURABLE));
}
