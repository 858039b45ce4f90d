// Calls of function objects from native code (getters and setters, conversions, callbacks,
// call and apply), the Arguments object a call may make, instanceof's prototype walk and the
// construct operations.
#include <cmath>
#include <vector>

#include "core/system/native_stack.h"
#include "objects/js_runtime.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "vm/code/script.h"
#include "vm/variables/gone_instance.h"
#include "script/variable_names.h"

namespace {

// A function's "length" as a count (0 when absent or not a number).
int32_t DeclaredLength(QNObjectBase* function)
{
    ScriptValue length;
    JS_GetProperty(function, &length, "length");
    if (!JS_IsNumberKind(ValueKind(length)) && ValueKind(length) != VALUE_BOOL)
        return 0;
    const double n = JS_NumberOf(&length);
    // The count is cut to a whole number, so 2.7 gives 2. NaN fails both comparisons and gives 0,
    // as do negative values and anything from 65536 up, which bounds the padding CallScript
    // allocates.
    return n > 0 && n < 65536 ? int32_t(n) : 0;
}

// Runs a script function with its declared parameters filled in. The result cell goes straight to
// VM_ExecCode, so the caller must hand in one that is already set.
int CallScript(QNObjectBase* thisObject, ScriptValue* result, CScriptRef* function, int argc, ScriptValue* args)
{
    // Code held by the function itself wins over its script's code.
    CCode* code = function->code ? function->code : function->script->code;
    QNObjectBase* locals = CreateLocalsObject(g_VMLocalsSlotCount);
    // Links the new locals to the scope the function object carries, so this must be in place
    // before the code runs.
    if (locals && ValueKind(function->scope) == VALUE_OBJECT)
        locals->scopeNext = function->scope.obj;
    std::vector<ScriptValue> padded;
    const int32_t length = DeclaredLength(function);
    // With a declared length of 3 and one argument, the run gets args[0], undefined, undefined and
    // an argc of 3. A call with enough arguments passes its own array through, extra ones
    // included.
    if (length > argc) {
        padded.resize(size_t(length));
        for (int i = 0; i < length; ++i) {
            // Plain assignment, with no CopyValue and no release afterwards: the padded cells
            // borrow the caller's values, which must stay alive until the run returns.
            if (i < argc)
                padded[size_t(i)] = args[i];
            else
                SetUndefined(padded[size_t(i)]);
        }
        args = padded.data();
        argc = length;
    }
    const uint32_t flags = code ? code->flags : 0;
    ScriptValue argumentsObject;
    SetUndefined(argumentsObject);
    if (flags & bc::kCodeWantsArguments)
        JS_CreateArgumentsObject(&argumentsObject, function, argc, args, false);
    VM_ExecCode(code, thisObject, thisObject, result, locals, argc, args, 0, JS_ObjectOf(&argumentsObject));
    // Locals are freed here unless the code's flags say it uses an Arguments object or that its
    // locals outlive the run.
    if (locals && !(flags & (bc::kCodeWantsArguments | bc::kCodeLocalsOutlive)))
        QNObjectBase::Free(locals);
    return Exception_Pending ? JS_PENDING : JS_DONE;
}

} // namespace

// Picks the object the call runs on, then prefers script code over a native function. A function
// with neither runs nothing and leaves result as it came, which is why callers here set the cell
// beforehand.
int JS_CallFunction(QNObjectBase* thisObject, ScriptValue* result, CScriptRef* function, int argc,
                    ScriptValue* args)
{
    // A bound object replaces whatever the caller passed. This comes before the check for a gone
    // instance so that a bound instance is checked too.
    if (ValueKind(function->boundThis) == VALUE_OBJECT && function->boundThis.obj)
        thisObject = function->boundThis.obj;
    // An instance its room let go stands for the live instance holding its id; with none the
    // call does not run (the missing instance is reported).
    if (thisObject != nullptr && thisObject->IsGone()) {
        thisObject = GoneInstance_Reach(thisObject, false);
        if (thisObject == nullptr)
            return JS_DONE;
    }
    if (function->script && (function->code || function->script->code))
        return CallScript(thisObject, result, function, argc, args);
    // A native function can reach itself again without a run between (the toString of an array
    // that holds itself joins it, which converts it to text, ...): where the stack has no room
    // left the call is refused as a run is.
    if (function->native && __builtin_expect(NativeStack_Low(), 0)) {
        JS_ThrowRangeError(kNativeStackExhausted);
    } else if (function->native) {
        JSWriteTarget target(thisObject);
        function->native(result, JS_AsInstance(thisObject), JS_AsInstance(thisObject), argc, args);
    }
    // JS_PENDING means a handler was found and the caller must return to let it run. JS_DONE does
    // not prove that nothing was thrown: when no handler takes an exception, EndRuns clears
    // Exception_Pending.
    return Exception_Pending ? JS_PENDING : JS_DONE;
}

int JS_CallValue(QNObjectBase* thisObject, ScriptValue* result, const ScriptValue* function, int argc,
                 ScriptValue* args)
{
    QNObjectBase* object = JS_HeldObject(function);
    // JS_FAILED tells the caller that the value is no function and nothing was called; result is
    // untouched.
    if (!object || !object->IsFunction())
        return JS_FAILED;
    return JS_CallFunction(thisObject, result, static_cast<CScriptRef*>(object), argc, args);
}

// The result cell is overwritten without being released, so it must own nothing on entry, like the
// undefined cell CallScript passes.
void JS_CreateArgumentsObject(ScriptValue* result, CScriptRef* function, int argc, const ScriptValue* args,
                              bool strict)
{
    QNObjectBase* object = JS_NewPlainObject();
    JSWriteTarget target(object);
    JS_SetObject(result, object);
    object->className = "Arguments";
    // Digit names below the store's slot count are now read from the store in slot 1; other names,
    // "length" and "callee" among them, take the default lookup.
    object->getOwnProperty = JS_Arguments_GetHook;
    object->AddReal("length", double(argc), PROP_WRITABLE | PROP_CONFIGURABLE);
    // The store holds the larger of argc and the declared length. With argc 1 and a declared
    // length of 3 it has three cells, the last two undefined, while "length" reads 1.
    int32_t n = DeclaredLength(function);
    if (argc > n)
        n = argc;
    QNObjectBase* store = QNObjectBase::Alloc(uint32_t(n), VALUE_UNDEFINED, true);
    ScriptValue* slot1 = object->GetSlotOrEnd(1);
    JS_SetObject(slot1, store);
    for (int i = argc - 1; i >= 0; --i) {
        ScriptValue& cell = store->slots[i];
        AssignCopy(cell, args[i]);
        // Set after the copy, so the cell ends with these flags whatever the argument carried.
        cell.flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    }
    if (!strict) {
        ScriptValue callee;
        JS_SetObject(&callee, function);
        callee.flags = PROP_WRITABLE | PROP_CONFIGURABLE;
        JS_DefineOwnProperty(object, "callee", &callee, false);
    }
}

// Chooses the object a call runs on from its first argument. Objects are used directly, numbers,
// strings and bools are converted to objects, and the rest, a missing argument included, falls
// back to the global object.
QNObjectBase* JS_ThisArgument(int32_t argc, const ScriptValue* args)
{
    QNObjectBase* global = g_VariableNames.globalObject;
    if (argc < 1)
        return global;
    const ScriptValue* thisArg = &args[0];
    const uint32_t kind = ValueKind(*thisArg);
    if (kind == VALUE_OBJECT) {
        QNObjectBase* object = thisArg->obj ? JS_ObjectOf(thisArg) : nullptr;
        return object ? object : global;
    }
    if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || !(JS_IsNumberKind(kind) || kind == VALUE_STRING || kind == VALUE_BOOL))
        return global;
    ScriptValue converted;
    SetUnset(converted);
    if (F_JS_ToObject(&converted, thisArg) == JS_DONE && JS_ObjectOf(&converted))
        return converted.obj;
    return global;
}

// Returns 1 when the function's slot 0 object is on the value's prototype chain, 0 when it is not,
// and 2 when slot 0 holds no object to compare. A value that is no object gives 0 before slot 0 is
// looked at.
int JS_Function_HasInstance(CScriptRef* function, const ScriptValue* value)
{
    QNObjectBase* object = JS_ObjectOf(value);
    if (!object)
        return 0;
    const ScriptValue* slot0 = function->FindSlotCell(0);
    if (!slot0 || ValueKind(*slot0) != VALUE_OBJECT || !slot0->obj)
        return 2;
    // The walk starts at the object's prototype, so the slot 0 object does not count as an
    // instance merely by being itself.
    for (QNObjectBase* o = object->prototype; o; o = o->prototype)
        if (o == slot0->obj)
            return 1;
    return 0;
}

void JS_Function_Construct(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
{
    QNObjectBase* callee = JS_Self(self);
    QNObjectBase* object = JS_NewPlainObject();
    ReleaseValue(*result);
    JS_SetObject(result, object);
    if (!callee || !callee->IsFunction())
        return;
    const ScriptValue* slot0 = callee->FindSlotCell(0);
    // The same slot 0 object that JS_Function_HasInstance looks for, which is what makes the new
    // object an instance of its constructor.
    object->prototype = slot0 && ValueKind(*slot0) == VALUE_OBJECT ? slot0->obj : nullptr;
    auto* function = static_cast<CScriptRef*>(callee);
    // A function without a script is not called; result keeps the new object with its prototype
    // set.
    if (!function->script)
        return;
    ScriptValue returned;
    SetReal(returned, 0.0);
    JS_CallFunction(object, &returned, function, argc, args);
    // What the constructor returns is dropped: result stays the object made above, which the
    // function filled in as its this.
    ReleaseValue(returned);
}

void JS_ConstructPlainObject(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ReleaseValue(*result);
    JS_SetObject(result, JS_NewPlainObject());
}

void JS_CallGetter(QNObjectBase* thisObject, ScriptValue* result, const ScriptValue* accessor)
{
    if (!JS_IsAccessorCell(accessor))
        return;
    const ScriptValue* part = accessor->obj->FindSlotCell(0);
    ReleaseValue(*result);
    if (!part || ValueKind(*part) != VALUE_ACCESSOR || !part->obj || !part->obj->IsFunction())
        return;     // no getter: undefined
    auto* function = static_cast<CScriptRef*>(part->obj);
    // Neither native nor script marks a part built by JS_NewNativeAccessor, whose C++ pointer sits
    // in a property and has a different signature from a native function.
    if (!function->native && !function->script) {
        ScriptValue pointer;
        JS_GetProperty(function, &pointer, "[[Call_Cpp_Builtin]]");
        if (ValueKind(pointer) == VALUE_PTR && pointer.ptr)
            JS_CallNativeGetter(thisObject, result, reinterpret_cast<BuiltinGetter>(pointer.ptr));
        return;
    }
    // A getter that writes no result therefore reads as 0.
    SetReal(*result, 0.0);
    JS_CallFunction(thisObject, result, function, 0, nullptr);
}

void JS_CallSetter(QNObjectBase* thisObject, const ScriptValue* value, ScriptValue* accessor)
{
    if (!JS_IsAccessorCell(accessor))
        return;
    // A property without a setter ignores the write (the accessor stays).
    const ScriptValue* part = accessor->obj->FindSlotCell(1);
    if (!part || ValueKind(*part) != VALUE_ACCESSOR || !part->obj || !part->obj->IsFunction())
        return;
    auto* function = static_cast<CScriptRef*>(part->obj);
    if (!function->native && !function->script) {
        ScriptValue pointer;
        JS_GetProperty(function, &pointer, "[[Call_Cpp_Builtin]]");
        // The cast relies on the slot: getter and setter pointers are stored under the same
        // property name, and nothing in the value tells them apart.
        if (ValueKind(pointer) == VALUE_PTR && pointer.ptr)
            JS_CallNativeSetter(thisObject, value, reinterpret_cast<BuiltinSetter>(pointer.ptr));
        return;
    }
    ScriptValue argument;
    // The setter gets its own copy as its argument cell, released after the call, so the caller's
    // value is left alone.
    CopyValue(argument, *value);
    ScriptValue result;
    SetReal(result, 0.0);
    JS_CallFunction(thisObject, &result, function, 1, &argument);
    ReleaseValue(result);
    ReleaseValue(argument);
}

void JS_CallNativeGetter(QNObjectBase* thisObject, ScriptValue* result, BuiltinGetter getter)
{
    ReleaseValue(*result);
    if (getter == nullptr)
        return;
    JSWriteTarget target(thisObject);
    getter(JS_AsInstance(thisObject), 0, result);
}

void JS_CallNativeSetter(QNObjectBase* thisObject, const ScriptValue* value, BuiltinSetter setter)
{
    if (setter == nullptr)
        return;
    JSWriteTarget target(thisObject);
    setter(JS_AsInstance(thisObject), 0, value);
}

// Wraps a C++ getter and setter as the two function parts of an accessor. A null pointer leaves
// its part out, so JS_CallGetter or JS_CallSetter finds no function there.
QNObjectBase* JS_NewNativeAccessor(BuiltinGetter getter, BuiltinSetter setter)
{
    CScriptRef* parts[2] = {nullptr, nullptr};
    void* natives[2] = {reinterpret_cast<void*>(getter), reinterpret_cast<void*>(setter)};
    for (int i = 0; i < 2; ++i) {
        if (!natives[i])
            continue;
        CScriptRef* function = JS_NewFunction();
        function->construct = JS_ConstructPlainObject;
        function->AddPointer("[[Call_Cpp_Builtin]]", natives[i], 0);
        // The index doubles as the parameter count: 0 for the getter, 1 for the setter.
        function->AddReal("length", double(i), 0);
        parts[i] = function;
    }
    return JS_NewAccessor(parts[0], parts[1]);
}
