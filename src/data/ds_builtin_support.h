// What the ds_* built-ins share: the built-in signature, finding a structure by its id
// argument (with the message for a missing one), and setting results.
#pragma once

#include <cstdint>

#include "core/memory/memory.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"

class CInstance;

#define DS_BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// The structure named by argument i, or null after "Data structure with index does not exist.".
template <class T>
T* Ds_Arg(const DsTable<T>& table, ScriptValue* args, int i)
{
    T* s = table.Get(GetArgInt32(args, i));
    if (s == nullptr)
        Ds_ReportMissing();
    return s;
}

inline void Ds_ResultReal(ScriptValue* result, double d)
{
    ReleaseValue(*result);
    SetReal(*result, d);
}

inline void Ds_ResultUndefined(ScriptValue* result) { ReleaseValue(*result); }

// A text made by a structure's Write: the string result, the text freed. No text (the run was
// ended for want of memory) leaves the result as it was.
inline void Ds_ResultText(ScriptValue* result, char* text)
{
    if (text == nullptr)
        return;
    SetValueString(result, text);
    MEMORY_FREE(text);
}

// A pointer to a stored cell, or undefined when there is none: as stored or marks cleared.
inline void Ds_ResultCell(ScriptValue* result, const ScriptValue* cell, bool asStored)
{
    if (cell == nullptr)
        Ds_ResultUndefined(result);
    else if (asStored)
        Ds_CopyOutAsStored(result, *cell);
    else
        Ds_CopyOut(result, *cell);
}

// The legacy flag of the read built-ins: read only when exactly three arguments are given.
inline bool Ds_LegacyArg(int argc, ScriptValue* args) { return argc == 3 && GetArgInt32(args, 2) > 0; }

// The built-in families, registered in their fixed order by Function_Data_Structures_Init.
void DsFns_RegisterCommon();
void DsFns_RegisterStack();
void DsFns_RegisterQueue();
void DsFns_RegisterList();
void DsFns_RegisterMap();
void DsFns_RegisterPriority();
void DsFns_RegisterGrid();
