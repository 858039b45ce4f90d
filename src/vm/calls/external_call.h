// Native functions of shared libraries as the interpreter calls them: the table of defined
// functions (each with its library, symbol and declared shape) and the call of one with script
// values. Loading libraries and binding symbols is the platform layer's; this module only keeps
// the definitions and makes the calls.
#pragma once

#include <ffi.h>

#include <cstdint>
#include <string>

struct ScriptValue;

constexpr int32_t kExternalMaxArgs = 16;
// More arguments than this must all be reals.
constexpr int32_t kExternalMaxMixedArgs = 4;

struct ExternalFunctionDef {
    std::string libraryPath;         // the resolved file the library was opened from
    void* handle = nullptr;          // null once the library was freed
    std::string functionName;        // the exported symbol
    void* function = nullptr;
    int32_t convention = 0;          // 0 caller-cleans, 1 standard call: both called alike here
    int32_t argCount = 0;            // 0..16
    int32_t argTypes[kExternalMaxArgs] = {};   // non-zero: a string argument
    int32_t resultIsString = 0;
    bool allReals = false;           // every argument a real (set with the call interface)
    // The call interface, prepared once from the shape; it points at argTypesFfi.
    ffi_cif cif = {};
    ffi_type* argTypesFfi[kExternalMaxArgs] = {};
};

struct ExternalTable {
    ExternalFunctionDef** defs;
    int32_t capacity;
    int32_t count;                   // defined entries; an index below it is a definition
};
extern ExternalTable g_ExternalTable;

// Grows the table to newCapacity slots; 0 frees every definition and the table.
void ExternalTable_Resize(int32_t newCapacity);

// Prepares def's call interface from its argument count, types and result kind. False for a
// shape that cannot be called (more than 16 arguments, strings among more than 4).
bool External_PrepareShape(ExternalFunctionDef* def);

// Takes def into the next slot (the table grows by 5 when full) and answers its index.
int32_t ExternalTable_Add(ExternalFunctionDef* def);

// The definition at index, or null.
ExternalFunctionDef* External_Get(int32_t index);

// Calls definition index with argc script arguments into result. The result is the real 0
// whenever nothing is called: an index that is no definition, a different argument count, a
// library that was freed, or native calls switched off. A real argument declared as a string
// is passed as a null pointer, a string declared as a real as its numeric value. Nothing is
// allocated on the way except the copy of a returned text.
void External_Call(int32_t index, int32_t argc, ScriptValue* args, ScriptValue* result);

// Set by "-ext": native functions are never called.
extern bool g_ExternalCallsOff;
