// Function.prototype (toString, apply, call, bind; called itself it gives undefined) and the
// Function constructor, which makes nothing.
#include <cmath>
#include <cstdio>
#include <vector>

#include "objects/builtins/builtins.h"
#include "vm/code/script.h"

namespace {

// apply passes at most this many arguments: room for Math.max.apply over a million numbers,
// and far below sizes whose argument array would not fit in memory.
constexpr uint32_t kMaxApplyArguments = 1u << 24;

// Gives null both for no this object and for one that is not a function; call, apply and bind turn
// that null into their TypeError. The cast relies on the IsFunction test before it.
CScriptRef* ThisFunction(CInstance* self)
{
    QNObjectBase* object = JS_Self(self);
    return object && object->IsFunction() ? static_cast<CScriptRef*>(object) : nullptr;
}

JS_NATIVE(JS_Function_prototype_toString)
{
    QNObjectBase* object = JS_Self(self);
    if (!JS_HasClass(object, "Function") || !object->IsFunction()) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    auto* function = static_cast<CScriptRef*>(object);
    char text[1024];
    // A function without a script is shown by the address of its native code. A script without a
    // name prints an empty one, and snprintf cuts a text that does not fit.
    if (function->script)
        std::snprintf(text, sizeof text, "function %s() {}", function->script->name ? function->script->name : "");
    else
        std::snprintf(text, sizeof text, "function %p() {}", reinterpret_cast<void*>(function->native));
    SetValueString(result, text);
}

JS_NATIVE(JS_Function_prototype_call)
{
    CScriptRef* function = ThisFunction(self);
    if (!function) {
        JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
        return;
    }
    QNObjectBase* thisObject = JS_ThisArgument(argc, args);
    // The first argument is the this object and the rest move down by one: with arguments o, 1, 2,
    // argc is 3 and the function gets two, starting at args + 1.
    JS_CallFunction(thisObject, result, function, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

JS_NATIVE(JS_Function_prototype_apply)
{
    CScriptRef* function = ThisFunction(self);
    if (!function) {
        JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
        return;
    }
    QNObjectBase* thisObject = JS_ThisArgument(argc, args);
    const ScriptValue* list = JS_Arg(argc, args, 1);
    const uint32_t kind = ValueKind(*list);
    // A missing, undefined or null list means a call without arguments, not an error.
    if (argc < 2 || kind == VALUE_UNDEFINED || kind == VALUE_NULL) {
        JS_CallFunction(thisObject, result, function, 0, nullptr);
        return;
    }
    QNObjectBase* array = JS_ObjectOf(list);
    if (!array) {
        JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
        return;
    }
    ScriptValue length;
    SetUnset(length);
    JS_Get(array, &length, "length");
    // A length that is not a number leaves n at 0, so the function is called with no arguments.
    uint32_t n = 0;
    if (JS_IsNumberKind(ValueKind(length))) {
        ScriptValue converted;
        SetReal(converted, 0.0);
        F_JS_ToUint32(&converted, &length);
        n = uint32_t(converted.real);
    }
    ReleaseValue(length);
    // Must come before values is sized, or a huge length would be allocated first. It also bounds
    // the index to eight digits, which fit in name.
    if (n > kMaxApplyArguments) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    std::vector<ScriptValue> values(n);
    char name[16];
    for (uint32_t i = 0; i < n; ++i) {
        // Each slot is set to unset before JS_Get writes into it.
        SetUnset(values[i]);
        std::snprintf(name, sizeof name, "%u", i);
        JS_Get(array, &values[i], name);
    }
    JS_CallFunction(thisObject, result, function, int(n), values.data());
    // The values have to live through the call, so they are released only after it.
    for (ScriptValue& v : values)
        ReleaseValue(v);
}

// Serves as both getter and setter of a bound function's "caller" and "arguments", so reading or
// writing either one throws.
JS_NATIVE(JS_ThrowTypeErrorThrower)
{
    JS_ThrowTypeError("NoMessage");
}

// Makes the bound function a copy of the target (script, code, native function, scope and
// properties) instead of a wrapper that calls it. The this object and the leading arguments are
// then attached to the copy.
JS_NATIVE(JS_Function_prototype_bind)
{
    CScriptRef* target = ThisFunction(self);
    if (!target) {
        JS_ThrowTypeError("Using Function.prototype.bind on a non-callable object");
        return;
    }
    CScriptRef* bound = JS_NewFunction();
    bound->script = target->script;
    bound->code = target->code;
    bound->native = target->native;
    CopyValue(bound->scope, target->scope);
    QNObjectBase::CopyProperties(bound, target);
    // The copy takes the target's extensible state once its own properties are in.
    const uint8_t extensible = bound->flags & OBJECT_FLAG_EXTENSIBLE;
    // Kept on while "caller", "arguments" and "[[BoundArgs]]" are added, since the target may not
    // be extensible; the saved bit is put back at the end.
    bound->flags |= OBJECT_FLAG_EXTENSIBLE;
    QNObjectBase* thrower = JS_NewBuiltinAccessor(JS_ThrowTypeErrorThrower, JS_ThrowTypeErrorThrower);
    bound->AddObject("caller", thrower, 0);
    bound->AddObject("arguments", thrower, 0);
    if (ScriptValue* length = bound->FindValue("length")) {
        if (ValueKind(*length) != VALUE_UNSET) {
            const double targetLength = JS_ToInteger(length);
            // Arguments already bound no longer count: a target of length 3 bound with a this
            // object and one argument gets 2. The result does not go below 0.
            const double remaining = targetLength - double(argc > 0 ? argc - 1 : 0);
            const uint32_t flags = length->flags;
            SetReal(*length, remaining > 0 ? remaining : 0.0);
            // Puts the property's flags back after the new number is stored.
            length->flags = flags;
        }
    }
    JS_SetObject(&bound->boundThis, JS_ThisArgument(argc, args));
    ScriptValue boundArgs;
    SetUndefined(boundArgs);
    QNObjectBase* array = JS_NewArrayObject(&boundArgs, uint32_t(argc > 1 ? argc - 1 : 0));
    QNObjectBase* store = JS_ElementStore(array);
    // args[0] is the this object, so args[i] goes to element i - 1.
    for (int32_t i = 1; i < argc; ++i)
        JS_StoreElement(store, uint32_t(i - 1), &args[i]);
    bound->AddValue("[[BoundArgs]]", &boundArgs, 0);
    bound->flags = uint8_t((bound->flags & ~OBJECT_FLAG_EXTENSIBLE) | extensible);
    ReleaseValue(*result);
    JS_SetObject(result, bound);
}

const JSMethod kMethods[] = {
    {"toString", JS_Function_prototype_toString, 0, 6},
    {"apply", JS_Function_prototype_apply, 1, 6},
    {"call", JS_Function_prototype_call, 1, 6},
    {"bind", JS_Function_prototype_bind, 1, 6},
};

} // namespace

const JSMethodTable JS_FunctionPrototypeMethods = {kMethods, std::size(kMethods)};

JS_NATIVE(JS_Function_prototype_Call)
{
    ReleaseValue(*result);
}

// The result is left as the caller set it.
JS_NATIVE(JS_Function_Construct_Empty) {}
