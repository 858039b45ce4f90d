// Fuzzing input for the object runtime's JSON object, shared by the libFuzzer target and the
// test that replays its corpus: the bytes are handed to JSON.parse as a text, and whatever it
// gives is written back with JSON.stringify. Thrown SyntaxErrors are expected; crashes, leaks
// and sanitizer reports are not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "builtins/files/json_value.h"
#include "objects/js_runtime.h"
#include "vm/run/gc.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"
#include "world/instances/object_runtime.h"

namespace json_fuzz {

inline void IgnoreError(const char*, bool) {}

// An object-globals runtime without a game, made once (a test that loaded a game keeps its own).
inline void Setup()
{
    if (g_VariableNames.globalObject != nullptr)
        return;
    g_ScriptErrorReporter = IgnoreError;
    VM_Init();
    ObjectRuntime_Install();
    Variable_InitNameTables(0, 2);
    g_VariableNames.objectGlobals = true;
    g_VariableNames.globalObject = QNObjectBase::Alloc(64, VALUE_UNSET, false);
    JSON_InstallLinks();
    JS_Init();
}

inline void CallJSON(const char* name, ScriptValue* argument, ScriptValue* result)
{
    ScriptValue json, function;
    SetUnset(json);
    SetUnset(function);
    JS_Get(g_VariableNames.globalObject, &json, "JSON");
    if (QNObjectBase* o = JS_ObjectOf(&json))
        JS_Get(o, &function, name);
    JS_CallValue(g_VariableNames.globalObject, result, &function, 1, argument);
    ReleaseValue(function);
    ReleaseValue(json);
}

inline void RunOne(const uint8_t* data, size_t size)
{
    Setup();
    std::string text(reinterpret_cast<const char*>(data), size);
    ScriptValue argument, parsed, written;
    InitValueString(&argument, text.c_str());
    SetUndefined(parsed);
    SetUndefined(written);
    CallJSON("parse", &argument, &parsed);
    Exception_Thrown = 0;
    Exception_Pending = 0;
    CallJSON("stringify", &parsed, &written);
    ReleaseValue(written);
    ReleaseValue(parsed);
    ReleaseValue(argument);
    ReleaseValue(Exception_Value);
    Exception_Thrown = 0;
    Exception_Pending = 0;
    GC_Collect();
}

} // namespace json_fuzz
