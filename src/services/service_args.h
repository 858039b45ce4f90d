// The argument checks the service built-ins share: kinds as the checks read them, and the
// definition form of a built-in that may ignore its arguments.
#pragma once

#include "script/value.h"

class CInstance;

#define SERVICE_BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)

inline bool ArgIsString(const ScriptValue& v) { return ValueKind(v) == VALUE_STRING; }
inline bool ArgIsNumber(const ScriptValue& v)
{
    const uint32_t k = ValueKind(v);
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}
