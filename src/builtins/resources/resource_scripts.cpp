// Script asset built-ins of the "Resource.." group: testing and naming scripts, their text, and
// script_execute, which runs a script by index (or a callable value in object mode).
#include <cstring>

#include "builtins/resources/resource_families.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/links/runtime_link.h"
#include "vm/code/script.h"
#include "vm/debug/vm_error.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"

namespace {

// At most this many values are passed on: the script and fifteen arguments.
constexpr int kMaxExecuteValues = 16;

void F_ScriptExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, Script_Exists(GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_ScriptGetName(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetValueString(result, Script_GetName(GetArgInt32(args, 0)));
}

void F_ScriptGetText(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    CScript* script = Script_Get(GetArgInt32(args, 0));
    SetValueString(result, script != nullptr ? script->GetText() : "");
}

void F_ScriptExecute(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args)
{
    if (argc < 1)
        return;
    if (g_GameHeader.objectGlobals && ValueKind(args[0]) == VALUE_OBJECT && g_ScriptRuntime.isCallable != nullptr &&
        g_ScriptRuntime.callValue != nullptr && g_ScriptRuntime.isCallable(&args[0])) {
        g_ScriptRuntime.callValue(self, result, &args[0], argc - 1, args + 1);
        return;
    }
    const int32_t index = GetArgInt32(args, 0);
    if (!Script_Exists(index)) {
        ReportScriptError("Trying to execute non-existing script.", false);
        return;
    }
    const int32_t count = (argc < kMaxExecuteValues ? argc : kMaxExecuteValues) - 1;
    ScriptValue copies[kMaxExecuteValues - 1];
    for (int32_t i = 0; i < count; ++i) {
        SetReal(copies[i], 0);
        CopyValue(copies[i], args[i + 1]);
    }
    const ScriptArguments passed = {count, copies};
    // The script's run consumes the copies.
    Script_Perform(index, self, other, count, result, &passed);
    if (g_ErrorPending && g_LastErrorText != nullptr && g_LastErrorText->text != nullptr)
        ReportScriptError(g_LastErrorText->text, false);
}

}  // namespace

void ResourceFns_RegisterScripts()
{
    Function_Add("script_exists", F_ScriptExists, 1, 0);
    Function_Add("script_get_name", F_ScriptGetName, 1, 0);
    Function_Add("script_get_text", F_ScriptGetText, 1, 0);
    Function_Add("script_execute", F_ScriptExecute, -1, 0);
}
