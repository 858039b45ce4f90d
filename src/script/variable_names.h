// Variable ids and the tables that tie them to names: global names, instance
// names with their name hash, the local names of each code entry, and the one
// combined user-name list of older game files.
//
// Ids: 0..9,999 built-in variables (registry index), 100,000 + slot user
// variables, 10,100,000 the name "arguments".
#pragma once

#include <cstddef>
#include <cstdint>

class QNObjectBase;

constexpr int32_t VARIABLE_ID_USER_BASE = 100000;
constexpr int32_t VARIABLE_ARGUMENTS_SLOT = 10000000;
constexpr int32_t VARIABLE_ARGUMENTS_ID = VARIABLE_ID_USER_BASE + VARIABLE_ARGUMENTS_SLOT;

// Kinds of Variable_DefineName, as stored in the variable table.
constexpr int32_t VARIABLE_KIND_INSTANCE = -1;
constexpr int32_t VARIABLE_KIND_GLOBAL = -5;
constexpr int32_t VARIABLE_KIND_EXISTING = -6;
constexpr int32_t VARIABLE_KIND_LOCAL = -7;

// Where Variable_Find looks.
enum VariableWhere : int32_t {
    VARIABLE_WHERE_GLOBAL = 0,
    VARIABLE_WHERE_INSTANCE = 1,
    VARIABLE_WHERE_LOCAL = 2,
    VARIABLE_WHERE_ALL = 3,
};

// What the name tables need from the rest of the system: the loader sets the
// global object and the mode, the built-in registry and the scripts install
// their lookups. Null lookups answer "not found".
struct VariableNameContext {
    QNObjectBase* globalObject;
    bool objectGlobals;
    int32_t (*findBuiltIn)(const char* name);          // index or -1
    const char* (*builtInName)(int32_t index);         // name of a built-in id
    const char* (*enclosingScriptName)(const char* codeName);   // or null
};
extern VariableNameContext g_VariableNames;

// Empties both name arrays, sizes them for a new game and makes a new empty
// instance-name hash (128 entries). Names of the previous game are freed.
void Variable_InitNameTables(int32_t globalCount, int32_t instanceCount);
// Defines one entry of the newer variable table; returns its id, or -1 for an
// existing name that is found nowhere or a global slot outside the table.
int32_t Variable_DefineName(const char* name, int32_t kind, int32_t slot);
// Older layout: the built-in index, or 100,000 + the name's position in the
// combined list (appended when new).
int32_t Variable_FindOrAdd(const char* name);
// Builds the local-name tables from the locals part of the function chunk,
// which lies in file[offset, end); name offsets are file offsets. False (and
// no tables) when the part is malformed.
bool Variable_LoadLocalNames(const uint8_t* file, size_t fileSize, size_t offset, size_t end);
// Id of a name or -1; where 2 and 3 look at the locals of runningCode.
int32_t Variable_Find(const char* name, int32_t where, const char* runningCode = nullptr);
int32_t Variable_FindInstanceSlot(const char* name);
// Slot (not id) of a property name on object, or -1.
int32_t Variable_FindSlot(QNObjectBase* object, const char* name);
// As Variable_FindSlot, adding the name when it is new.
int32_t Variable_FindOrAddSlot(QNObjectBase* object, const char* name);
// Name of an id in a scope, for messages and the debugger; owned by the tables.
const char* Variable_GetName(const char* codeName, int32_t scope, int32_t id);

// The local-name tables, one record per code entry: its name and its locals' names by slot
// (an entry may be null). False for a record number outside the tables.
struct LocalNameRecord {
    const char* codeName;
    int32_t count;
    const char* const* names;
};
bool Variable_LocalRecord(int32_t record, LocalNameRecord* out);

// Number of instance slots named so far (the instance array's count).
int32_t Variable_InstanceNameCount();
int32_t Variable_GlobalNameCount();
// Releases every table (exit).
void Variable_FreeNameTables();
// Raised whenever the tables are emptied: slot numbers kept from an earlier value are stale.
uint32_t Variable_NameTablesGeneration();
