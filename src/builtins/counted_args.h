// Argument reads bounded by the call's own count: a value the call did not supply reads as
// 0, false or no text (or the given default) instead of whatever padding the call carries.
#pragma once

#include <cstdint>

#include "vm/calls/arg_getters.h"

inline int32_t ArgInt32(ScriptValue* args, int argc, int i) { return i < argc ? GetArgInt32(args, i) : 0; }
inline uint32_t ArgUInt32(ScriptValue* args, int argc, int i) { return i < argc ? GetArgUInt32(args, i) : 0; }
inline float ArgFloat(ScriptValue* args, int argc, int i) { return i < argc ? GetArgFloat(args, i) : 0.0f; }
inline bool ArgBool(ScriptValue* args, int argc, int i, bool absent = false)
{
    return i < argc ? GetArgBool(args, i) : absent;
}
inline const char* ArgString(ScriptValue* args, int argc, int i) { return i < argc ? GetArgString(args, i) : nullptr; }
