// Calling registered built-ins by name from fuzz targets, corpus replays and benchmarks:
// arguments made from plain texts and numbers, every value released after the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/debug/vm_error.h"

namespace builtin_calls {

inline ScriptValue Text(const std::string& s)
{
    ScriptValue v;
    InitValueString(&v, s.c_str());
    return v;
}

inline ScriptValue Number(double d)
{
    ScriptValue v;
    SetReal(v, d);
    return v;
}

// Script errors go on without a dialog: the reports are not what is exercised.
inline void QuietErrors()
{
    g_ScriptErrorReporter = [](const char*, bool) {};
    g_ScriptErrorLink.dialogsOn = nullptr;
    g_ScriptErrorLink.requestRoom = nullptr;
}

// Calls the built-in (missing arguments as 0) for the calling and other instance given,
// releases the arguments and the result, and answers the result as a real (0 for other kinds).
inline double Call(const char* name, std::vector<ScriptValue> args, CInstance* self = nullptr,
                   CInstance* other = nullptr)
{
    int32_t index;
    if (!Function_Find(name, &index))
        __builtin_trap();
    BuiltinFunction* f = &g_BuiltinFunctions[index];
    while (int32_t(args.size()) < f->argCount)
        args.push_back(Number(0));
    ScriptValue result;
    SetReal(result, 0);
    g_CurrentFunction = f;
    const int32_t mark = ArgText_Mark();
    f->fn(&result, self, other, int(args.size()), args.data());
    ArgText_ReleaseTo(mark);
    g_CurrentFunction = nullptr;
    const double real = ValueKind(result) == VALUE_REAL ? result.real : 0;
    ReleaseValue(result);
    for (ScriptValue& v : args)
        ReleaseValue(v);
    return real;
}

}  // namespace builtin_calls
