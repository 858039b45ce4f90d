// call.v: calling a function value. The stack holds, top first, the function value, the "this"
// value and the arguments. Function objects wrap a script, whose body is entered through a call
// frame, or a native implementation, called in place.
#include "vm/calls/call.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "script/object_base.h"
#include "script/script_ref.h"
#include "script/value.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "vm/code/script.h"
#include "vm/run/stack.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"
#include "vm/variables/gone_instance.h"

namespace {

// A property read as a whole number (0 when it is none).
int32_t PropertyCount(QNObjectBase* object, const char* name)
{
    ScriptValue v;
    SetUnset(v);
    g_ScriptRuntime.get(object, &v, name);
    ScriptValue n;
    SetReal(n, 0.0);
    int32_t count = 0;
    if (ValueKind(v) != VALUE_UNSET && g_ScriptRuntime.toNumber(&n, &v) == 0 && ValueKind(n) == VALUE_REAL &&
        n.real > 0 && n.real < 65536)
        count = int32_t(n.real);
    ReleaseValue(n);
    ReleaseValue(v);
    return count;
}

// The object a call runs for: the bound this of a bound function, else the "this" value when it
// is an object or pointer, else its conversion to an object (null when that fails). An instance
// its room let go stands for the live instance holding its id (null, reported, when none does).
QNObjectBase* ThisObject(const CScriptRef* function, const ScriptValue& value)
{
    if (ValueKind(function->boundThis) == VALUE_OBJECT)
        return Object_Reach(function->boundThis.obj, nullptr);
    if (ValueKind(value) == VALUE_OBJECT)
        return Object_Reach(value.obj, nullptr);
    if (ValueKind(value) == VALUE_PTR)
        return static_cast<QNObjectBase*>(value.ptr);
    ScriptValue converted;
    SetUndefined(converted);
    QNObjectBase* object = nullptr;
    if (g_ScriptRuntime.toObject(&converted, &value) == 0 && ValueKind(converted) == VALUE_OBJECT)
        object = converted.obj;
    ReleaseValue(converted);
    return object;
}

// A call that threw before it began: the function value, "this" and the arguments are released
// and taken from the stack (the unwind drops what lies below them).
uint8_t* ReleaseThrown(uint8_t* sp, int32_t argc)
{
    uint8_t* const end = sp + 32 + 16 * size_t(argc);
    for (uint8_t* p = sp; p < end; p += 16)
        Stack_ReleaseValue(p);
    return end;
}

// Replaces the entries from `from` up to `end` (16-byte values) by result.
uint8_t* ReplaceWithResult(uint8_t* from, uint8_t* end, ScriptValue& result)
{
    for (uint8_t* p = from; p < end; p += 16)
        Stack_ReleaseValue(p);
    Stack_StoreValue(end - 16, result);
    return end - 16;
}

// Lays out the call's arguments so that they end where the original ones end: the bound
// arguments first, then the call's own, then undefined values up to count. Returns their start.
uint8_t* LayOutArguments(uint8_t* args, int32_t argc, QNObjectBase* boundArgs, int32_t boundCount,
                         int32_t count)
{
    uint8_t* end = args + 16 * size_t(argc);
    uint8_t* start = end - 16 * size_t(count);
    std::memmove(start + 16 * size_t(boundCount), args, 16 * size_t(argc));
    for (int32_t i = 0; i < boundCount; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", i);
        ScriptValue element;
        SetUnset(element);
        g_ScriptRuntime.get(boundArgs, &element, key);
        if (ValueKind(element) == VALUE_UNSET)
            SetUndefined(element);
        Stack_StoreValue(start + 16 * size_t(i), element);
    }
    for (int32_t i = boundCount + argc; i < count; ++i) {
        ScriptValue undefined;
        SetUndefined(undefined);
        Stack_StoreValue(start + 16 * size_t(i), undefined);
    }
    return start;
}

uint8_t* EnterScriptFunction(CScriptRef* function, QNObjectBase* self, uint8_t* args, int32_t argc,
                             VMExecContext* ctx)
{
    CScript* script = function->script;
    CCode* code = script->code;
    // Without a scope to chain to (and outside object-globals games, whose closures capture the
    // object), the call's locals are frame cells as a script call's are; the locals count
    // only decides whether there are any, and both counts give some here.
    const bool cells = code && !g_VariableNames.objectGlobals && ValueKind(function->scope) != VALUE_OBJECT &&
                       code->localsCount > 0 && g_VMLocalsSlotCount > 0;
    QNObjectBase* locals = nullptr;
    if (code && !(code->flags & bc::kCodeNoLocals) && !cells) {
        locals = CreateLocalsObject(g_VMLocalsSlotCount);
        if (locals && ValueKind(function->scope) == VALUE_OBJECT)
            locals->scopeNext = function->scope.obj;
    }
    ScriptValue argumentsObject;
    SetUndefined(argumentsObject);
    if (code && (code->flags & bc::kCodeWantsArguments) && g_CreateArgumentsObject) {
        // The stack's values are only 4-byte aligned: the maker reads an aligned copy.
        std::vector<ScriptValue> values(static_cast<size_t>(argc));
        if (argc)
            std::memcpy(values.data(), args, 16 * size_t(argc));
        g_CreateArgumentsObject(&argumentsObject, function, argc, values.data());
    }
    QNObjectBase* argumentsHolder = ValueKind(argumentsObject) == VALUE_OBJECT ? argumentsObject.obj : nullptr;
    const int32_t depth = ctx->callDepth;
    uint8_t* sp = VM_CallScript(script, argc, args, ctx, locals, argumentsHolder);
    ReleaseValue(argumentsObject);
    // Not entered (no bytecode, or an error that ended the run and took its frames down).
    if (ctx->callDepth <= depth) {
        if (locals)
            QNObjectBase::Free(locals);
        return sp;
    }
    // A locals object made here goes with the call unless a nested function captured it.
    if (locals && !(code->flags & bc::kCodeLocalsOutlive))
        VM_SetLocalsGiven(ctx, 0);
    VM_SetSelf(ctx, self);
    return sp;
}

} // namespace

uint8_t* DoCallValue(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    const int32_t argc = int32_t(word & 0xFFFF);
    if (int64_t(argc) * 16 + 32 > ctx->frame - sp) {
        VM_Error(ctx, "Call of a function value with %d arguments, more than the stack holds", argc);
        ScriptError_StopRun(ctx);
        return sp;
    }
    ScriptValue callable;
    Stack_LoadValue(callable, sp);
    const uint32_t kind = ValueKind(callable);
    if (kind == VALUE_UNSET) {
        g_ScriptRuntime.throwReferenceError("Invalid callv target");
        return ReleaseThrown(sp, argc);
    }
    CScriptRef* function = kind == VALUE_OBJECT && callable.obj && callable.obj->IsFunction()
                               ? static_cast<CScriptRef*>(callable.obj)
                               : nullptr;
    if (!function || (!function->script && !function->native)) {
        if (function || !g_VMSwitches.badRefsIgnored) {
            g_ScriptRuntime.throwTypeError(function ? "Invalid callv target #1" : "Invalid callv target #2");
            return ReleaseThrown(sp, argc);
        }
        ScriptValue undefined;
        SetUndefined(undefined);
        return ReplaceWithResult(sp, sp + 32 + 16 * size_t(argc), undefined);
    }

    ScriptValue thisValue;
    Stack_LoadValue(thisValue, sp + 16);
    // A String built-in called on a primitive string runs on the string, not on an object made
    // of it.
    const ScriptTextMethodFn onText = ValueKind(thisValue) == VALUE_STRING && !function->script &&
                                              ValueKind(function->boundThis) != VALUE_OBJECT
                                          ? g_ScriptRuntime.textMethod(function, &thisValue)
                                          : nullptr;
    QNObjectBase* self = onText ? nullptr : ThisObject(function, thisValue);
    if (!self && !onText) {
        // A missing instance has been reported already.
        const ScriptValue& named = ValueKind(function->boundThis) == VALUE_OBJECT ? function->boundThis : thisValue;
        if (!(ValueKind(named) == VALUE_OBJECT && named.obj && named.obj->IsGone()))
            VM_Error(ctx, "could not convert rvalue of kind=%d to object", int(ValueKind(thisValue)));
        ScriptError_StopRun(ctx);
        return sp;
    }

    QNObjectBase* boundArgs = nullptr;
    int32_t boundCount = 0;
    if (ValueKind(function->boundThis) == VALUE_OBJECT) {
        ScriptValue bound;
        SetUnset(bound);
        g_ScriptRuntime.get(function, &bound, "[[BoundArgs]]");
        if (ValueKind(bound) == VALUE_OBJECT && bound.obj) {
            boundArgs = bound.obj;
            boundCount = PropertyCount(boundArgs, "length");
        }
        ReleaseValue(bound);
    }
    int32_t count = boundCount + argc;
    if (function->script) {
        const int32_t length = PropertyCount(function, "length");
        if (length > count)
            count = length;
    }

    // Room for the arguments moving down over the function and "this" entries, and a frame.
    const int64_t below = int64_t(count - argc) * 16 - 32;
    uint8_t* room = VM_EnsureStack(ctx, sp, (below > 0 ? below : 0) + int64_t(sizeof(VMCallFrame)) + 4);
    if (!room) {
        VM_Error(ctx, "Out of memory for the stack of %s", ctx->unit->name ? ctx->unit->name : "");
        ScriptError_StopRun(ctx);
        return sp;
    }
    sp = room;
    ScriptValue text;   // the primitive "this" of onText, kept past its stack entry
    SetUndefined(text);
    if (onText)
        CopyValue(text, thisValue);
    Stack_ReleaseValue(sp + 16);
    Stack_ReleaseValue(sp);
    uint8_t* const end = sp + 32 + 16 * size_t(argc);
    uint8_t* args = LayOutArguments(sp + 32, argc, boundArgs, boundCount, count);

    if (function->script)
        return EnterScriptFunction(function, self, args, count, ctx);

    uint8_t* at = VM_AlignValues(args, count);
    ScriptValue* values = Stack_Values(at);
    ScriptValue result;
    SetReal(result, 0.0);
    VM_PushWriteTarget(nullptr);
    if (onText)
        onText(&result, &text, count, values);
    else
        function->native(&result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(VM_Other(ctx)),
                         count, values);
    VM_PopWriteTarget();
    ReleaseValue(text);
    return VM_FinishNativeCall(ctx, values, count, end - 16, result);
}
