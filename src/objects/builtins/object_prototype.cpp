// Object.prototype and the Object constructor with its functions.
#include <string>
#include <utility>
#include <vector>

#include "core/system/console.h"
#include "objects/builtins/builtins.h"
#include "vm/debug/vm_error.h"

namespace {

void SetObjectResult(ScriptValue* result, QNObjectBase* object)
{
    ReleaseValue(*result);
    JS_SetObject(result, object);
}

// Argument i as an object; TypeError "NoMessage" (null) when it is none. Null without a throw
// when it names an instance no room holds any more (the missing instance is reported).
QNObjectBase* ObjectArg(int32_t argc, ScriptValue* args, int32_t i)
{
    const ScriptValue* value = JS_Arg(argc, args, i);
    QNObjectBase* o = JS_ObjectOf(value);
    if (!o && !JS_HeldObject(value))
        JS_ThrowTypeError("NoMessage");
    return o;
}

// ToString of a value into text; false when it threw or failed (a TypeError is thrown for a
// failure with the given message).
bool NameOf(const ScriptValue* value, std::string* text, const char* failure)
{
    ScriptValue s;
    SetUnset(s);
    const int status = F_JS_ToString(&s, value);
    // The text is copied into the std::string before s is released, so the caller's name does not
    // depend on s.
    if (status == JS_DONE && ValueKind(s) == VALUE_STRING)
        *text = JS_TextOf(&s);
    ReleaseValue(s);
    if (status == JS_FAILED)
        JS_ThrowTypeError(failure);
    return status == JS_DONE;
}

// The names of an object's own properties (mask 0 all, 1 enumerable), internal names skipped.
std::vector<std::string> OwnNames(QNObjectBase* o, int32_t mask)
{
    // The names are copied out before any is used, so a caller may redefine properties while it
    // walks the list, as Restrict does.
    std::vector<std::string> names;
    CPropertyIterator* it = JS_NewPropertyIterator(o, mask, false, false, nullptr);
    ScriptValue name;
    SetUndefined(name);
    while (JS_PropertyIteratorNext(it, &name))
        names.emplace_back(JS_TextOf(&name));
    // The same value takes each name in turn, so one release after the loop is enough.
    ReleaseValue(name);
    JS_FreePropertyIterator(it);
    return names;
}

void NamesArray(ScriptValue* result, const std::vector<std::string>& names)
{
    QNObjectBase* array = JS_NewArrayObject(result, uint32_t(names.size()));
    QNObjectBase* store = JS_ElementStore(array);
    // The slots are filled directly and not through a property write, so the count and each slot's
    // attribute flags have to be set by hand.
    store->slotCount = uint32_t(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        InitValueString(&store->slots[i], names[i].c_str());
        store->slots[i].flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    }
}

// Object(value): ToObject of a value, a new plain object for none, undefined or null.
JS_NATIVE(JS_Object_Call)
{
    const ScriptValue* value = JS_Arg(argc, args, 0);
    const uint32_t kind = ValueKind(*value);
    if (argc > 0 && kind != VALUE_UNDEFINED && kind != VALUE_NULL) {
        // Just these kinds are passed to F_JS_ToObject; another kind raises a runtime error and
        // result is not written.
        if (JS_IsNumberKind(kind) || kind == VALUE_STRING || kind == VALUE_BOOL || kind == VALUE_OBJECT)
            F_JS_ToObject(result, value);
        else
            RuntimeError("Calling ToObject on an unhandled type %d", int(kind));
        return;
    }
    SetObjectResult(result, JS_NewPlainObject());
}

// Primitives are wrapped, and an object comes back as itself, not as a copy. Everything else,
// undefined, null and the kinds JS_Object_Call reports as errors included, gives a new plain
// object.
JS_NATIVE(JS_Object_Construct)
{
    const ScriptValue* value = JS_Arg(argc, args, 0);
    const uint32_t kind = ValueKind(*value);
    if (argc > 0 && (JS_IsNumberKind(kind) || kind == VALUE_STRING || kind == VALUE_BOOL)) {
        if (F_JS_ToObject(result, value) != JS_DONE)
            JS_ThrowTypeError("Could not convert argument to new Object");
        return;
    }
    if (argc > 0 && kind == VALUE_OBJECT && value->obj) {
        SetObjectResult(result, value->obj);
        return;
    }
    SetObjectResult(result, JS_NewPlainObject());
}

JS_NATIVE(JS_Object_getPrototypeOf)
{
    if (QNObjectBase* o = ObjectArg(argc, args, 0))
        SetObjectResult(result, o->prototype);
}

JS_NATIVE(JS_Object_getOwnPropertyDescriptor)
{
    QNObjectBase* o = ObjectArg(argc, args, 0);
    std::string name;
    if (!o || !NameOf(JS_Arg(argc, args, 1), &name, "Could not convert property name to a string"))
        return;
    ScriptValue cell;
    // The cell is read and not released, here and at the other JS_GetOwnProperty calls in this
    // file, whereas values fetched with JS_Get are released by the code that asked for them.
    JS_GetOwnProperty(o, &cell, name.c_str());
    ReleaseValue(*result);
    // An absent property makes no descriptor object, and neither does a cell of kind undefined.
    if (ValueKind(cell) == VALUE_UNSET || ValueKind(cell) == VALUE_UNDEFINED)
        return;
    JS_FromPropertyDescriptor(result, &cell);
}

JS_NATIVE(JS_Object_getOwnPropertyNames)
{
    // Mask 0 also lists properties that are not enumerable; JS_Object_keys below differs in this
    // alone.
    if (QNObjectBase* o = ObjectArg(argc, args, 0))
        NamesArray(result, OwnNames(o, 0));
}

JS_NATIVE(JS_Object_keys)
{
    if (QNObjectBase* o = ObjectArg(argc, args, 0))
        NamesArray(result, OwnNames(o, PROP_ENUMERABLE));
}

// Works in two passes: it first turns every property of the argument into a descriptor, then
// defines them on o. A bad descriptor therefore throws while o is still unchanged. False means an
// exception was thrown or a missing instance reported, and the caller should just return.
bool DefineProperties(QNObjectBase* o, const ScriptValue* properties)
{
    const uint32_t kind = ValueKind(*properties);
    // A value that is no object ends in the TypeError whatever its kind; the branches differ in
    // the message printed or reported before it.
    if (kind != VALUE_OBJECT || !properties->obj) {
        if (JS_IsNumberKind(kind))
            DebugConsole->Output("%s\n", "should be converting this to a Boolean or Number but they don't exist yet");
        else if (kind == VALUE_STRING)
            DebugConsole->Output("%s\n", "should be converting this to a String but they don't exist yet");
        else if (kind != VALUE_UNDEFINED && kind != VALUE_NULL)
            RuntimeError("%s", "unhandled type for F_JS_ToObject");
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    QNObjectBase* from = JS_ObjectOf(properties);
    if (!from)
        return false;   // a missing instance, reported
    std::vector<std::pair<std::string, ScriptValue>> pairs;
    // The vector does not release the descriptors it holds, so each way out from here on must call
    // discard.
    auto discard = [&pairs] {
        for (auto& p : pairs)
            ReleaseValue(p.second);
    };
    for (const std::string& name : OwnNames(from, PROP_ENUMERABLE)) {
        ScriptValue value;
        SetUnset(value);
        JS_Get(from, &value, name.c_str());
        // Reading a property can throw, and going on would run more reads with an exception
        // pending.
        if (Exception_Pending) {
            ReleaseValue(value);
            discard();
            return false;
        }
        // JS_Get found nothing under this name, so there is no descriptor to convert.
        if (ValueKind(value) == VALUE_UNSET)
            continue;
        ScriptValue descriptor;
        SetUndefined(descriptor);
        const int status = JS_ToPropertyDescriptor(&descriptor, &value);
        ReleaseValue(value);
        if (status != 0) {
            discard();
            JS_ThrowTypeError("NoMessage");
            return false;
        }
        // The pair takes the descriptor over, which is why it is not released here.
        pairs.emplace_back(name, descriptor);
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        // An answer of 2 is the refusal that becomes a TypeError. Properties defined earlier in
        // this loop stay defined when a later one is refused.
        if (JS_DefineOwnProperty(o, pairs[i].first.c_str(), &pairs[i].second, true) == 2) {
            discard();
            JS_ThrowTypeError("NoMessage");
            return false;
        }
    }
    discard();
    return true;
}

JS_NATIVE(JS_Object_create)
{
    const ScriptValue* prototype = JS_Arg(argc, args, 0);
    QNObjectBase* from = JS_ObjectOf(prototype);
    // Null is allowed and makes an object with no prototype, as from is null then. Any other value
    // that is no object throws, so create(undefined) is a TypeError.
    if (ValueKind(*prototype) != VALUE_NULL && !from) {
        if (!JS_HeldObject(prototype))   // else a missing instance, reported
            JS_ThrowTypeError("NoMessage");
        return;
    }
    QNObjectBase* o = JS_NewPlainObject();
    o->prototype = from;
    // The object is put in result before the properties are read and defined, so it is already
    // held there while DefineProperties runs. If that throws, result still holds the object.
    SetObjectResult(result, o);
    if (argc > 1)
        DefineProperties(o, &args[1]);
}

JS_NATIVE(JS_Object_defineProperty)
{
    QNObjectBase* o = ObjectArg(argc, args, 0);
    std::string name;
    if (!o || !NameOf(JS_Arg(argc, args, 1), &name, "NoMessage"))
        return;
    ScriptValue descriptor;
    SetUndefined(descriptor);
    if (JS_ToPropertyDescriptor(&descriptor, JS_Arg(argc, args, 2)) != 0) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const int answer = JS_DefineOwnProperty(o, name.c_str(), &descriptor, true);
    // JS_DefineOwnProperty does not take the descriptor over, so it is released before the answer
    // is looked at, on success and refusal alike.
    ReleaseValue(descriptor);
    if (answer == 2) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    SetObjectResult(result, o);
}

JS_NATIVE(JS_Object_defineProperties)
{
    QNObjectBase* o = ObjectArg(argc, args, 0);
    // result is set after every definition has succeeded; when DefineProperties returns false it
    // keeps what it held.
    if (o && DefineProperties(o, JS_Arg(argc, args, 1)))
        SetObjectResult(result, o);
}

// Shared by seal and freeze: defines each own property again with the attributes in clear taken
// away, then makes the object non-extensible. A null o means ObjectArg has already thrown or
// reported, so there is nothing to do.
void Restrict(ScriptValue* result, QNObjectBase* o, uint32_t clear)
{
    if (!o)
        return;
    for (const std::string& name : OwnNames(o, 0)) {
        ScriptValue cell;
        JS_GetOwnProperty(o, &cell, name.c_str());
        if (ValueKind(cell) == VALUE_UNSET)
            continue;
        ScriptValue descriptor = cell;
        // Keeps the three attribute bits minus the cleared ones and drops any other flag the cell
        // carries. When freeze clears configurable and writable, a property with all three is left
        // enumerable.
        descriptor.flags = cell.flags & ~clear & (PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
        if (JS_DefaultDefineOwnProperty(o, name.c_str(), &descriptor, true) == 2) {
            JS_ThrowTypeError("NoMessage");
            return;
        }
    }
    // Comes last, so a refusal in the loop returns with the object still extensible, though the
    // properties before it have already been restricted.
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    SetObjectResult(result, o);
}

// Sealing leaves writable alone, so values can still change; freeze below takes it away too.
JS_NATIVE(JS_Object_seal) { Restrict(result, ObjectArg(argc, args, 0), PROP_CONFIGURABLE); }
JS_NATIVE(JS_Object_freeze) { Restrict(result, ObjectArg(argc, args, 0), PROP_CONFIGURABLE | PROP_WRITABLE); }

JS_NATIVE(JS_Object_preventExtensions)
{
    if (QNObjectBase* o = ObjectArg(argc, args, 0)) {
        // Existing properties keep their attributes; just the object's own flag changes.
        o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
        SetObjectResult(result, o);
    }
}

// Answers false at the first property that is still too open, and otherwise lets the object's
// extensible flag decide. An empty object is thus sealed and frozen as soon as it is not
// extensible.
void Examine(ScriptValue* result, QNObjectBase* o, bool frozen)
{
    if (!o)
        return;
    for (const std::string& name : OwnNames(o, PROP_ENUMERABLE)) {
        ScriptValue cell;
        JS_GetOwnProperty(o, &cell, name.c_str());
        if (cell.flags & PROP_CONFIGURABLE) {
            JS_SetBool(result, false);
            return;
        }
        // An accessor has no value to write, so the writable bit is not asked of it.
        if (frozen && ValueKind(cell) != VALUE_UNSET && !JS_IsAccessorCell(&cell) && (cell.flags & PROP_WRITABLE)) {
            JS_SetBool(result, false);
            return;
        }
    }
    JS_SetBool(result, !o->IsExtensible());
}

JS_NATIVE(JS_Object_isSealed) { Examine(result, ObjectArg(argc, args, 0), false); }
JS_NATIVE(JS_Object_isFrozen) { Examine(result, ObjectArg(argc, args, 0), true); }

JS_NATIVE(JS_Object_isExtensible)
{
    if (QNObjectBase* o = ObjectArg(argc, args, 0))
        JS_SetBool(result, o->IsExtensible());
}

JS_NATIVE(JS_Object_prototype_toLocaleString)
{
    QNObjectBase* o = JS_Self(self);
    ScriptValue method;
    // The method is looked up by name on the object, so an object with its own toString gets that
    // one called, with itself as this and no arguments.
    JS_GetProperty(o, &method, "toString");
    if (!JS_IsCallable(&method)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_CallFunction(o, result, static_cast<CScriptRef*>(method.obj), 0, nullptr);
}

JS_NATIVE(JS_Object_prototype_valueOf)
{
    SetObjectResult(result, JS_Self(self));
}

// hasOwnProperty and propertyIsEnumerable: a name that throws returns at once, one that does
// not convert throws TypeError.
JS_NATIVE(JS_Object_prototype_hasOwnProperty)
{
    std::string name;
    if (!NameOf(JS_Arg(argc, args, 0), &name, "NoMessage"))
        return;
    ScriptValue cell;
    JS_GetOwnProperty(JS_Self(self), &cell, name.c_str());
    // A property that exists but holds undefined still counts here; just an unset cell means there
    // is none.
    JS_SetBool(result, ValueKind(cell) != VALUE_UNSET);
}

JS_NATIVE(JS_Object_prototype_isPrototypeOf)
{
    QNObjectBase* v = JS_ObjectOf(JS_Arg(argc, args, 0));
    bool found = false;
    // The walk starts at the prototype of v, so an object is not its own prototype. An argument
    // that is no object leaves p null, and the answer is false without a throw.
    for (QNObjectBase* p = v ? v->prototype : nullptr; p && !found; p = p->prototype)
        found = p == JS_Self(self);
    JS_SetBool(result, found);
}

JS_NATIVE(JS_Object_prototype_propertyIsEnumerable)
{
    std::string name;
    if (!NameOf(JS_Arg(argc, args, 0), &name, "NoMessage"))
        return;
    ScriptValue cell;
    JS_GetOwnProperty(JS_Self(self), &cell, name.c_str());
    // Stricter than hasOwnProperty: a cell of kind undefined also counts as absent.
    const bool present = ValueKind(cell) != VALUE_UNSET && ValueKind(cell) != VALUE_UNDEFINED;
    // The answer is the number 1 or 0 and not a bool.
    SetReal(*result, present && (cell.flags & PROP_ENUMERABLE) ? 1.0 : 0.0);
}

const JSMethod kPrototypeMethods[] = {
    {"toString", JS_Object_prototype_toString, 0, 6},
    {"toLocaleString", JS_Object_prototype_toLocaleString, 0, 6},
    {"valueOf", JS_Object_prototype_valueOf, 0, 6},
    {"hasOwnProperty", JS_Object_prototype_hasOwnProperty, 0, 6},
    {"isPrototypeOf", JS_Object_prototype_isPrototypeOf, 0, 6},
    {"propertyIsEnumerable", JS_Object_prototype_propertyIsEnumerable, 0, 6},
};

const JSMethod kFunctions[] = {
    {"getPrototypeOf", JS_Object_getPrototypeOf, 1, 6},
    {"getOwnPropertyDescriptor", JS_Object_getOwnPropertyDescriptor, 2, 6},
    {"getOwnPropertyNames", JS_Object_getOwnPropertyNames, 1, 6},
    {"create", JS_Object_create, 2, 6},
    {"defineProperty", JS_Object_defineProperty, 3, 6},
    {"defineProperties", JS_Object_defineProperties, 2, 6},
    {"seal", JS_Object_seal, 1, 6},
    {"freeze", JS_Object_freeze, 1, 6},
    {"preventExtensions", JS_Object_preventExtensions, 1, 6},
    {"isSealed", JS_Object_isSealed, 1, 6},
    {"isFrozen", JS_Object_isFrozen, 1, 6},
    {"isExtensible", JS_Object_isExtensible, 1, 6},
    {"keys", JS_Object_keys, 1, 6},
};

} // namespace

// Defined outside the unnamed namespace, unlike the other functions, with the prototype table
// above already naming it. A class name of "Number" gives "[object Number]"; no this object or no
// class name gives "[object ]".
JS_NATIVE(JS_Object_prototype_toString)
{
    QNObjectBase* o = JS_Self(self);
    const std::string text = std::string("[object ") + (o && o->className ? o->className : "") + "]";
    SetValueString(result, text.c_str());
}

const JSMethodTable JS_ObjectPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
const JSMethodTable JS_ObjectFunctions = {kFunctions, std::size(kFunctions)};
// Calling Object and constructing with it differ in how they treat unusual kinds, hence two entry
// points.
const ScriptRefNativeFn JS_Object_CallFn = JS_Object_Call;
const ScriptRefNativeFn JS_Object_ConstructFn = JS_Object_Construct;
