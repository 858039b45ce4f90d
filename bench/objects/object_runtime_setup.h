// The object runtime of the built-in objects' benchmarks: object-globals mode without a game,
// made once, with any script error ending the benchmark; an Array method; and a call of a
// function value.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "builtins/files/json_value.h"
#include "objects/js_runtime.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"
#include "vm/run/interpreter.h"
#include "world/instances/object_runtime.h"

inline void StopOnScriptError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark failed: %s\n", message);
    std::abort();
}

inline void ObjectRuntimeWithoutGame()
{
    if (g_VariableNames.globalObject)
        return;
    g_ScriptErrorReporter = StopOnScriptError;
    VM_Init();
    ObjectRuntime_Install();
    Variable_InitNameTables(0, 2);
    g_VariableNames.objectGlobals = true;
    g_VariableNames.globalObject = QNObjectBase::Alloc(64, VALUE_UNSET, false);
    JSON_InstallLinks();
    JS_Init();
}

// The method of Array.prototype of that name.
inline ScriptValue ArrayPrototypeMethod(const char* name)
{
    ScriptValue array, proto, method;
    SetUnset(array);
    SetUnset(proto);
    SetUnset(method);
    JS_Get(g_VariableNames.globalObject, &array, "Array");
    JS_Get(array.obj, &proto, "prototype");
    JS_Get(proto.obj, &method, name);
    return method;
}

// Calls function with this = self and the arguments; the result is dropped.
inline void CallFunction(QNObjectBase* self, const ScriptValue& function, std::vector<ScriptValue> args)
{
    ScriptValue result;
    SetReal(result, 0.0);
    JS_CallValue(self, &result, &function, int(args.size()), args.data());
    ReleaseValue(result);
}
