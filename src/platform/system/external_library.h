// Native shared libraries a game calls into: loading a library from the game's bundle,
// binding one exported function as a definition of the external table (vm/calls/external_call.h),
// handing the runner's callbacks to a library's "RegisterCallbacks" entry, and closing
// libraries again.
//
// Libraries load only from the bundle: a name is mapped into it (absolute names and ".." are
// refused) and opened by its full path, so the dynamic loader never searches system folders
// and nothing a game downloads or writes into its save area can stand in for a shipped
// library. A file whose real path lies outside the bundle (a symbolic link) is refused too.
#pragma once

#include <cstdint>

// The callbacks handed to a library's "RegisterCallbacks" entry, in argument order after
// PostAsyncEvent: new map from (count, key, real, text triples), insert a real, insert a text.
// Installed by the data-structure side; null entries are handed over as null.
struct ExternalCallbacks {
    int32_t (*mapCreateWithPairs)(int32_t n, ...);
    int32_t (*mapInsertReal)(int32_t map, const char* key, double value);
    int32_t (*mapInsertString)(int32_t map, const char* key, const char* value);
};
extern ExternalCallbacks g_ExternalCallbacks;

// Opens the library of that name (or takes the handle of a definition that already holds it);
// the full path it was opened from goes into path (size bytes). Null on failure, after the
// line "error trying to load %s - %s\n" on the debug output.
void* External_LoadLibrary(const char* name, char* path, int32_t size);

// Binds function of library with the declared shape (argTypes: argCount flags, non-zero for
// a string; result non-zero for a string) and answers the definition's index, or -1: too many
// arguments, strings among more than 4, no library under the name or its four other forms
// ("%s.so", "lib%s.so", "%s_linux.so", "lib%s_linux.so" of the name without its extension),
// or no such symbol. A function whose name contains "RegisterCallbacks" is called at once with
// the runner's callbacks.
int32_t External_Define(const char* library, const char* function, int32_t convention, int32_t argCount,
                        const int32_t* argTypes, int32_t resultIsString);

// Closes the library that name stands for (the stored path itself or the name's resolution)
// once; every definition of it loses its handle and answers the real 0 from then on.
void External_Free(const char* name);

// Closes every library still open.
void External_UnloadAll();
