// The registry of built-in variables: a name with a getter and an optional setter, whose id
// is its index. Their getters and setters live beside the state they expose.
#pragma once

#include <cstdint>

struct ScriptValue;
class CInstance;

// arrayIndex is a packed array index (0x80000000: none); false means the access failed.
using BuiltinGetter = bool (*)(CInstance* self, int32_t arrayIndex, ScriptValue* out);
using BuiltinSetter = bool (*)(CInstance* self, int32_t arrayIndex, const ScriptValue* value);

struct BuiltinVariable {
    char* name;             // the registry's own copy
    BuiltinGetter getter;
    BuiltinSetter setter;   // null: read-only
    bool settable;
    // Registered among the instance built-ins, but its getter and setter read the game's state,
    // never self's (event_data, delta_time...). The global built-ins are the game's by their
    // place in the registry (Variable_BuiltInReadsInstance).
    bool game;
};

constexpr int32_t kMaxBuiltinVariables = 500;
extern BuiltinVariable g_BuiltinVariables[kMaxBuiltinVariables];
extern int32_t g_BuiltinVariableCount;
// Index of the first global built-in; the instance built-ins come before it.
extern int32_t Variable_FirstGlobalBuiltIn;

// Registration steps of the registry, installed by the modules that own the variables and run
// in this order by Variable_InitBuiltIns: the instance built-ins, then (after the first global
// index is recorded) the global built-ins and the platform variables.
extern void (*g_RegisterInstanceBuiltIns)();
extern void (*g_RegisterGlobalBuiltIns)();

// Starts the registry afresh and runs the registration steps.
void Variable_InitBuiltIns();
// Past 500 entries: "INTERNAL ERROR: Adding too many variables" is shown and the variable is
// not registered.
void Variable_AddBuiltIn(const char* name, BuiltinGetter getter, BuiltinSetter setter);
// The same for a built-in registered among the instance built-ins whose getter and setter read
// no instance: its value is the game's on every self.
void Variable_AddGameBuiltIn(const char* name, BuiltinGetter getter, BuiltinSetter setter);
// Whether the built-in of an index reads and writes its self's state: an instance built-in not
// registered as the game's. Every other built-in (a global one, a platform variable, the game's
// among the instance built-ins) answers the same on every self, none included; false too for an
// index past the registry.
bool Variable_BuiltInReadsInstance(int32_t index);
int32_t Variable_FindBuiltIn(const char* name);
const char* Variable_GetBuiltInName(int32_t index);
void Variable_FreeBuiltIns();

// Shows a message to the user (the platform's message box once there is one); prints
// "ShowMessage: %s" until then.
extern void (*g_ShowMessage)(const char* text);
