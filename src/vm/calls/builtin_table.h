// The table of built-in script functions: every subsystem registers its functions here by
// name while the game's header is read; the loader resolves the compiler's function names
// against it and the call instruction reaches a built-in by its index.
#pragma once

#include <cstdint>

struct ScriptValue;
class CInstance;  // the game world's instance; its object part (QNObjectBase) comes first

// Every built-in: (result, self, other, argument count, arguments). The result arrives as
// real 0; the arguments are the caller's values in place and stay the caller's.
using BuiltinFn = void (*)(ScriptValue* result, CInstance* self, CInstance* other, int argc,
                           ScriptValue* args);

struct BuiltinFunction {
    char name[64];      // at most 63 characters and a terminator
    BuiltinFn fn;
    int32_t argCount;   // -1: any number
    uint8_t flag;       // handed back by Function_GetInfo only
    int32_t marker;     // -1 from registration
    uint32_t refusalFrame;  // 1 + the frame of its last "out of memory" line; 0: none yet
};

constexpr int32_t kBuiltinGrowStep = 500;

extern BuiltinFunction* g_BuiltinFunctions;
extern int32_t g_BuiltinCount;
extern int32_t g_BuiltinCapacity;

// The built-in being called (its name prefixes every argument error); set by the calls.
extern BuiltinFunction* g_CurrentFunction;

// Prints "<built-in> :: out of memory" for the built-in being called ("runner" outside one; once
// a frame for each):
// memory was refused to an operation that goes on without it, leaving its data as it was (or
// giving its failure answer). Leaves errno ENOMEM, so that a caller further up can tell the
// failure from an answer that had nothing to give (a missing file, an empty rectangle).
void Function_ReportRefusal();
// Ends the run for the built-in being called whose result cannot be had for want of memory: the
// fatal error "<built-in> :: out of memory" (outside a built-in, the fatal report "Out of
// memory"). Returns only where a fatal error returns (an evaluation of the debugger's, a game
// that hands back to the one that started it): the built-in then returns with no result.
void Function_EndRefusal();

// Name lookups of the other function kinds, installed by the script and extension modules:
// the index of the script or extension function of that name, or -1.
using FunctionNameLookup = int32_t (*)(const char* name);
extern FunctionNameLookup g_FindScriptByName;
extern FunctionNameLookup g_FindExtensionFunction;

void Function_Add(const char* name, BuiltinFn fn, int32_t argCount, uint8_t flag);
void Function_Replace(const char* name, BuiltinFn fn);
// Scripts first (100,000 + index), then extension functions (500,000 + index), then
// "script_execute" (499,999), then the built-ins; false with *index = -1 when none.
bool Function_Find(const char* name, int32_t* index);
// Leaves the outputs alone when index is not a built-in's; any output may be null.
void Function_GetInfo(int32_t index, const char** name, BuiltinFn* fn, int32_t* argCount,
                      uint8_t* flag);
void Function_FreeTable();
