// The table of named constants: the built-in constants games name in their code (self, noone,
// colours, virtual keys, event numbers ...), the names of the game's own constants and those of
// extension packages. Game bytecode arrives with constants folded, so the table serves name
// lookups at run time (asset_get_index, key names of the input layer) and the object runtime's
// copy of every constant.
#pragma once

#include <cstdint>

struct ScriptValue;

// Entries are only appended; one name may stand several times and the newest entry wins every
// lookup. The object runtime walks the arrays in table order.
struct ConstantTable {
    char** names;           // copies owned by the table
    ScriptValue* values;    // owned values (strings and arrays hold references)
    int32_t count;
    int32_t capacity;
};
extern ConstantTable g_Constants;

// Appends an entry: the name is copied, the value copied by the copy rule.
void Constant_Add(const char* name, const ScriptValue* value);
void Constant_AddReal(const char* name, double value);

// Defines a game's or an extension's constant name with the real 0. A name must start with an
// ASCII letter or '_' and go on with letters, digits and '_'; an invalid one is shown as
// "Constant name %s  is not valid." and answers false.
bool Constant_Define(const char* name);

// Defines the game's own constant names, in order; stops at the first invalid one (false).
bool Code_Constant_Prepare(int32_t count, const char* const* names);

// The lookup of asset_get_index: the resource tables by exact name first (their index as a
// real), then the table newest first (exact, case-sensitive; a copy of the value). False with
// out set to the real -1 when nothing has the name.
bool Constant_Lookup(const char* name, ScriptValue* out);

// The value of the newest entry whose name equals name ignoring ASCII case, or null.
ScriptValue* Constant_Find(const char* name);

// Fills the table with the built-in constants, then runs g_InitOSConstants. Rows that exist only
// in version-2 games, only in older games, or only while native library calls are allowed follow
// the first two flags: the loader calls this once the game's header is known. The platform
// services' constants follow the version-2 flag of the game the previous run of the process
// played (clear in the first run), as they did when they were registered before the header.
void Constant_InitBuiltins(bool version2Game, bool externalLibrarySwitch, bool previousRunVersion2);

// Frees every name and value and empties the table.
void Constant_Free();

// The resource tables asked by Constant_Lookup, in this order; each answers the index of the
// resource with exactly that name, or -1. Their modules install them; an unset finder is
// skipped. Scripts are found through the script table.
enum ConstantResourceKind {
    RESOURCE_SPRITE,
    RESOURCE_SOUND,        // legacy sounds
    RESOURCE_OBJECT,
    RESOURCE_AUDIO,        // audio-engine sounds
    RESOURCE_BACKGROUND,
    RESOURCE_PATH,
    RESOURCE_FONT,
    RESOURCE_TIMELINE,
    RESOURCE_SCRIPT,
    RESOURCE_ROOM,
    RESOURCE_SHADER,
    RESOURCE_KIND_COUNT,
};
extern int32_t (*g_ConstantResourceFind[RESOURCE_KIND_COUNT])(const char* name);

// The platform services' own constants, appended at the end of Constant_InitBuiltins; installed
// by that module (null: none).
extern void (*g_InitOSConstants)(bool version2Game);
