// Plugging the object runtime into the interpreter: the runtime link, the call instruction's
// Arguments maker, the "dispose" finaliser, object traces and the collector's roots.
#include "objects/js_runtime.h"
#include "vm/calls/call.h"
#include "vm/debug/call_stack_text.h"
#include "vm/run/gc.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"

namespace {

// Connects the object runtime to the interpreter through hook pointers, in two stages.
// JS_InstallRuntime sets the hooks for arguments, traces and the collector;
// JS_ActivateRuntimeLink, called from JS_Init, swaps in the full link after saving the earlier
// one. ForgetRuntimeObjects undoes the second stage, so a later JS_Init can activate it again.
ScriptRuntimeLink s_fallbackLink;
bool s_fallbackSaved = false;

void CreateArgumentsForCall(ScriptValue* result, CScriptRef* function, int32_t argc, const ScriptValue* args)
{
    JS_CreateArgumentsObject(result, function, argc, args, false);
}

bool CallDispose(QNObjectBase* object)
{
    ScriptValue dispose;
    // JS_Get releases its output before writing, so the cell must hold a valid value first.
    SetUnset(dispose);
    JS_Get(object, &dispose, "dispose");
    bool called = false;
    if (JS_IsCallable(&dispose)) {
        ScriptValue result;
        SetReal(result, 0.0);
        JS_CallValue(object, &result, &dispose, 0, nullptr);
        ReleaseValue(result);
        called = true;
    }
    ReleaseValue(dispose);
    return called;
}

char* AllocTrace()
{
    return g_VMSwitches.vmTrace ? VM_GetCallStackText() : nullptr;
}

void ForgetRuntimeObjects()
{
    JS_ForgetRuntimeObjects();
    if (s_fallbackSaved)
        g_ScriptRuntime = s_fallbackLink;
    g_ObjectDisposeCall = nullptr;
}

void MarkExceptionValue(GCMarker* marker)
{
    // Both values live in C++ globals, so they are marked here as roots.
    GC_MarkValue(marker, &Exception_Value);
    GC_MarkValue(marker, &JS_ObjectConstructor);
}

} // namespace

void JS_ActivateRuntimeLink()
{
    // Saved once only: on a second call the current link may already be this runtime's, and saving
    // that would lose the fallback.
    if (!s_fallbackSaved) {
        s_fallbackLink = g_ScriptRuntime;
        s_fallbackSaved = true;
    }
    g_ObjectDisposeCall = CallDispose;
    g_ScriptRuntime = ScriptRuntimeLink{
        F_JS_ToNumber,      F_JS_ToString,     F_JS_ToObject, JS_IsCallable,     JS_Get,
        JS_GetElement,      JS_CanPut,         JS_Put,        JS_CallGetter,     JS_CallSetter,
        JS_CallValue,       JS_ThrowTypeError, JS_ThrowReferenceError, JS_ThrowRangeError,
        JS_TextProperty,    JS_TextElement,    JS_TextMethod,
    };
}

void JS_InstallRuntime()
{
    g_CreateArgumentsObject = CreateArgumentsForCall;
    g_ObjectAllocTrace = AllocTrace;
    g_GCForgetRuntimeObjects = ForgetRuntimeObjects;
    // Removing first keeps a repeated install from registering the marker twice.
    GC_RemoveRootMarker(MarkExceptionValue);
    GC_AddRootMarker(MarkExceptionValue);
}
