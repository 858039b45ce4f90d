// The map built-ins; each holds "DsMutex" for its whole body, since asynchronous producers
// fill maps from other threads.
#include "data/ds_builtin_support.h"
#include "data/ds_map.h"
#include "data/ds_secure.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// Gives scripts access to maps by id: a built-in looks up argument 0 in the shared table g_DsMaps,
// works on the CDS_Map it finds and puts its answer in result. When the lookup gives null the map
// work is skipped. Lists and maps stored as values take a separate path through AddNested, which
// stores an id carrying a mark, not a pointer. DsFns_RegisterMap ties the functions to the names
// scripts call.
CDS_Map* MapArg(ScriptValue* args) { return Ds_Arg(g_DsMaps, args, 0); }

DS_BUILTIN(F_Create)
{
    DsMutexHold hold;
    // The bucket count is read only when argc is exactly 1, so a call without arguments leaves
    // args alone and gets 256.
    const int32_t buckets = argc == 1 ? GetArgInt32(args, 0) : 256;
    Ds_ResultReal(result, g_DsMaps.Add(new CDS_Map(buckets)));
}

DS_BUILTIN(F_Destroy)
{
    DsMutexHold hold;
    const int32_t id = GetArgInt32(args, 0);
    // With a count of 3, ids 0 to 2 go on to Ds_DestroyMapAt; a negative id, or 3 and up, is
    // reported and nothing is destroyed.
    if (id < 0 || id >= g_DsMaps.count)
        return Ds_ReportMissing();
    Ds_DestroyMapAt(id);
}

DS_BUILTIN(F_Clear)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        m->Clear();
}

DS_BUILTIN(F_Copy)
{
    DsMutexHold hold;
    CDS_Map* to = MapArg(args);
    // The source is looked up only after the destination is found, so a bad first id ends the call
    // without a second lookup.
    CDS_Map* from = to ? Ds_Arg(g_DsMaps, args, 1) : nullptr;
    if (from != nullptr)
        to->Assign(from);
}

DS_BUILTIN(F_Size)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        Ds_ResultReal(result, m->Size());
}

DS_BUILTIN(F_Empty)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        Ds_ResultReal(result, m->Empty() ? 1 : 0);
}

DS_BUILTIN(F_Add)
{
    DsMutexHold hold;
    // Written before the lookup, so a missing map still yields 0; a map that is found overwrites
    // it with its own answer.
    Ds_ResultReal(result, 0);
    if (CDS_Map* m = MapArg(args))
        Ds_ResultReal(result, m->Add(args[1], args[2]) ? 1 : 0);
}

DS_BUILTIN(F_Set)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        m->Set(args[1], args[2], nullptr);
}

DS_BUILTIN(F_SetPre)
{
    DsMutexHold hold;
    // The result is the value being assigned, not the one it replaces, and it is set even if the
    // map turns out to be missing.
    Ds_CopyOutAsStored(result, args[2]);
    if (CDS_Map* m = MapArg(args))
        m->Set(args[1], args[2], nullptr);
}

DS_BUILTIN(F_SetPost)
{
    DsMutexHold hold;
    CDS_Map* m = MapArg(args);
    if (m == nullptr)
        return;
    // Set receives result only when the key is already there. For a new key it gets nullptr, and
    // result stays as it came in.
    if (m->Exists(args[1]))
        m->Set(args[1], args[2], result);
    else
        m->Set(args[1], args[2], nullptr);
}

// The nested-structure forms of add and replace: the id argument checked against its table,
// the value marked, then stored. add takes only a plain real; replace takes any kind that
// reads as an integer and keeps it.
template <class T>
void AddNested(ScriptValue* result, ScriptValue* args, const DsTable<T>& table, bool map, bool replace)
{
    // The four wrappers below take no lock themselves. Holding it from here to the end keeps
    // F_Destroy on another thread from removing a nested map between the check of its id and the
    // store.
    DsMutexHold hold;
    Ds_ResultReal(result, 0);
    CDS_Map* m = MapArg(args);
    if (m == nullptr)
        return;
    const char* invalid = map ? "Invalid map index for value" : "Invalid list index for value";
    int32_t nested;
    if (replace) {
        nested = GetArgInt32(args, 2);
        // Ids are compared only when the value is a map: list 3 and map 3 sit in different tables,
        // so equal numbers mean nothing there.
        if (map && nested == GetArgInt32(args, 0))
            return ReportScriptError("Unable to use same map for replace", false);
    } else {
        // The kind must be tested before the next step reads the real member directly.
        if (args[2].kind != VALUE_REAL)
            return ReportScriptError(invalid, false);
        nested = TruncToInt32(args[2].real);
    }
    // The nested structure has to exist at this moment; if not, the 0 written at the start remains
    // the result.
    if (table.Get(nested) == nullptr)
        return ReportScriptError(invalid, false);
    ScriptValue marked;
    // Ds_CopyInto is also used to overwrite live cells, so its target must hold a valid value
    // before the copy rather than indeterminate bits.
    SetUndefined(marked);
    Ds_CopyInto(marked, args[2]);
    // Strips high bits before the mark goes on. Replace clears just the top four, so a kind of
    // 0xA0000003 becomes 0x00000003, while add keeps only the bits of VALUE_KIND_MASK.
    marked.kind &= replace ? 0x0FFFFFFFu : VALUE_KIND_MASK;
    if (map)
        Ds_SetMapMark(marked, nested);
    else
        Ds_SetListMark(marked, nested);
    const bool done = replace ? m->Replace(args[1], marked) : m->Add(args[1], marked);
    // The local copy is released whether or not the store succeeded, and only after the map has
    // read it.
    ReleaseValue(marked);
    Ds_ResultReal(result, done ? 1 : 0);
}

DS_BUILTIN(F_AddList) { AddNested(result, args, g_DsLists, false, false); }
DS_BUILTIN(F_AddMap) { AddNested(result, args, g_DsMaps, true, false); }
DS_BUILTIN(F_ReplaceList) { AddNested(result, args, g_DsLists, false, true); }
DS_BUILTIN(F_ReplaceMap) { AddNested(result, args, g_DsMaps, true, true); }

DS_BUILTIN(F_Replace)
{
    DsMutexHold hold;
    Ds_ResultReal(result, 0);
    if (CDS_Map* m = MapArg(args))
        Ds_ResultReal(result, m->Replace(args[1], args[2]) ? 1 : 0);
}

DS_BUILTIN(F_Delete)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        m->Delete(args[1]);
}

DS_BUILTIN(F_Exists)
{
    DsMutexHold hold;
    // A missing map leaves result untouched here, whereas F_Add and F_Replace put 0 there first.
    if (CDS_Map* m = MapArg(args))
        Ds_ResultReal(result, m->Exists(args[1]) ? 1 : 0);
}

DS_BUILTIN(F_FindValue)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args)) {
        const CDS_MapEntry* e = m->Find(args[1]);
        // An absent key is passed on as nullptr. For a found key the pointer leads into the map's
        // own entry, so it must be used while the lock is held.
        Ds_ResultCell(result, e ? &e->value : nullptr, false);
    }
}

// Shared by the four key-walking built-ins. The caller must hold DsMutex, because e points into
// the map; a null e is passed on as a null cell.
void ResultKey(ScriptValue* result, const CDS_MapEntry* e) { Ds_ResultCell(result, e ? &e->key : nullptr, false); }

DS_BUILTIN(F_FindPrevious)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        ResultKey(result, m->FindPrevious(args[1]));
}

DS_BUILTIN(F_FindNext)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        ResultKey(result, m->FindNext(args[1]));
}

DS_BUILTIN(F_FindFirst)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        ResultKey(result, m->FindFirst());
}

DS_BUILTIN(F_FindLast)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        ResultKey(result, m->FindLast());
}

DS_BUILTIN(F_Write)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        Ds_ResultText(result, m->Write());
}

DS_BUILTIN(F_Read)
{
    DsMutexHold hold;
    if (CDS_Map* m = MapArg(args))
        m->Read(GetArgString(args, 1));
}

}  // namespace

// The third argument follows what a function reads: 3 for ds_map_add is map id, key and value.
// ds_map_create is entered with 0 yet also accepts a bucket count. DsSecure_Register runs as part
// of this call.
void DsFns_RegisterMap()
{
    Function_Add("ds_map_create", F_Create, 0, 1);
    Function_Add("ds_map_destroy", F_Destroy, 1, 1);
    Function_Add("ds_map_clear", F_Clear, 1, 1);
    Function_Add("ds_map_copy", F_Copy, 2, 1);
    Function_Add("ds_map_size", F_Size, 1, 1);
    Function_Add("ds_map_empty", F_Empty, 1, 1);
    Function_Add("ds_map_add", F_Add, 3, 1);
    Function_Add("ds_map_set", F_Set, 3, 1);
    Function_Add("ds_map_set_pre", F_SetPre, 3, 1);
    Function_Add("ds_map_set_post", F_SetPost, 3, 1);
    Function_Add("ds_map_add_list", F_AddList, 3, 1);
    Function_Add("ds_map_add_map", F_AddMap, 3, 1);
    Function_Add("ds_map_replace", F_Replace, 3, 1);
    Function_Add("ds_map_replace_list", F_ReplaceList, 3, 1);
    Function_Add("ds_map_replace_map", F_ReplaceMap, 3, 1);
    Function_Add("ds_map_delete", F_Delete, 2, 1);
    Function_Add("ds_map_exists", F_Exists, 2, 1);
    Function_Add("ds_map_find_value", F_FindValue, 2, 1);
    Function_Add("ds_map_find_previous", F_FindPrevious, 2, 1);
    Function_Add("ds_map_find_next", F_FindNext, 2, 1);
    Function_Add("ds_map_find_first", F_FindFirst, 1, 1);
    Function_Add("ds_map_find_last", F_FindLast, 1, 1);
    Function_Add("ds_map_write", F_Write, 1, 1);
    Function_Add("ds_map_read", F_Read, 2, 1);
    DsSecure_Register();
}
