// The phy_ built-in variables of an instance with a physics body.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// False when the value is undefined (no body, or no world where the scale is needed).
bool Physics_GetVariable(int32_t variable, CInstance* instance, int32_t index, ScriptValue* out);
bool Physics_SetVariable(int32_t variable, CInstance* instance, int32_t index, const ScriptValue* value);
