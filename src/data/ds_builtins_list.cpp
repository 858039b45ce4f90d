// The list built-ins.
#include "data/ds_builtin_support.h"
#include "data/ds_sequences.h"
#include "vm/calls/builtin_table.h"

namespace {

CDS_List* ListArg(ScriptValue* args) { return Ds_Arg(g_DsLists, args, 0); }

// The table keeps the new list, and the script gets only its id, as a real.
DS_BUILTIN(F_Create)
{
    Ds_ResultReal(result, g_DsLists.Add(new CDS_List()));
}

DS_BUILTIN(F_Destroy)
{
    const int32_t id = GetArgInt32(args, 0);
    // Only the range of the id is tested here; an id in range goes to Ds_DestroyListAt without a
    // message from this function.
    if (id < 0 || id >= g_DsLists.count)
        return Ds_ReportMissing();
    Ds_DestroyListAt(id);
}

DS_BUILTIN(F_Clear)
{
    if (CDS_List* l = ListArg(args))
        l->Clear();
}

DS_BUILTIN(F_Copy)
{
    CDS_List* to = ListArg(args);
    // As with grids, the source is looked up only when the target exists, and both ids may name
    // the same list.
    CDS_List* from = to ? Ds_Arg(g_DsLists, args, 1) : nullptr;
    if (from != nullptr)
        to->Assign(from);
}

// Sets no default first, so a missing list leaves the result alone, unlike ds_grid_width, which
// gives 0.
DS_BUILTIN(F_Size)
{
    if (CDS_List* l = ListArg(args))
        Ds_ResultReal(result, l->Size());
}

DS_BUILTIN(F_Empty)
{
    if (CDS_List* l = ListArg(args))
        Ds_ResultReal(result, l->Empty() ? 1 : 0);
}

DS_BUILTIN(F_Add)
{
    // The count is tested first so that ListArg does not run as well: a call without a value gives
    // the message once, even if its list exists.
    if (argc < 2 || ListArg(args) == nullptr) {
        if (argc < 2)
            Ds_ReportMissing();
        return;
    }
    const int32_t id = GetArgInt32(args, 0);
    // Appends the values in argument order. The list is looked up again for each one, so if it
    // disappears from the table during the loop the remaining values are skipped and no old
    // pointer is used.
    for (int i = 1; i < argc; ++i)
        if (CDS_List* l = g_DsLists.Get(id))
            l->Add(args[i]);
}

DS_BUILTIN(F_Insert)
{
    if (CDS_List* l = ListArg(args))
        l->Insert(GetArgInt32(args, 1), args[2]);
}

DS_BUILTIN(F_Replace)
{
    if (CDS_List* l = ListArg(args))
        l->Replace(GetArgInt32(args, 1), args[2]);
}

DS_BUILTIN(F_Set)
{
    if (CDS_List* l = ListArg(args))
        l->Set(GetArgInt32(args, 1), args[2], nullptr);
}

// The result is the given value, whatever Set did with the index.
DS_BUILTIN(F_SetPre)
{
    if (CDS_List* l = ListArg(args)) {
        l->Set(GetArgInt32(args, 1), args[2], nullptr);
        Ds_CopyOutAsStored(result, args[2]);
    }
}

// Passes the result into Set, because the previous value has to be taken before it is replaced.
DS_BUILTIN(F_SetPost)
{
    if (CDS_List* l = ListArg(args))
        l->Set(GetArgInt32(args, 1), args[2], result);
}

DS_BUILTIN(F_Delete)
{
    if (CDS_List* l = ListArg(args))
        l->Delete(GetArgInt32(args, 1));
}

DS_BUILTIN(F_FindIndex)
{
    if (CDS_List* l = ListArg(args))
        Ds_ResultReal(result, l->FindIndex(args[1]));
}

// An index without an entry gives undefined; otherwise the value is returned with its marks
// cleared.
DS_BUILTIN(F_FindValue)
{
    if (CDS_List* l = ListArg(args))
        Ds_ResultCell(result, l->GetValue(GetArgInt32(args, 1)), false);
}

// Marks an entry as holding the id of a list or a map. The pointer leads into the list's own
// storage, so the mark changes the stored entry and not a copy.
void Mark(ScriptValue* result, ScriptValue* args, bool map)
{
    CDS_List* l = ListArg(args);
    if (l == nullptr)
        return;
    ScriptValue* entry = l->GetValue(GetArgInt32(args, 1));
    if (entry == nullptr)
        return Ds_ResultUndefined(result);
    // The marks are stripped from a copy so that the conversion below sees the bare kind, while
    // the entry keeps its own until it is marked anew.
    ScriptValue plain = *entry;
    plain.kind &= VALUE_KIND_MASK;
    int32_t id = -1;
    // Both kinds hold their number in real, and the fraction is cut off: 3.7 gives id 3. Other
    // kinds go through ValueToInt32, and one that gives no number is marked with -1.
    if (ValueKind(plain) == VALUE_REAL || ValueKind(plain) == VALUE_BOOL)
        id = TruncToInt32(plain.real);
    else if (!ValueToInt32(plain, &id))
        id = -1;
    if (map)
        Ds_SetMapMark(*entry, id);
    else
        Ds_SetListMark(*entry, id);
    // The script gets the entry's value without the new mark.
    Ds_CopyOut(result, *entry);
}

DS_BUILTIN(F_MarkAsList) { Mark(result, args, false); }
DS_BUILTIN(F_MarkAsMap) { Mark(result, args, true); }

DS_BUILTIN(F_Sort)
{
    if (CDS_List* l = ListArg(args))
        l->Sort(GetArgBool(args, 1));
}

DS_BUILTIN(F_Shuffle)
{
    if (CDS_List* l = ListArg(args))
        l->Shuffle();
}

DS_BUILTIN(F_Write)
{
    if (CDS_List* l = ListArg(args))
        Ds_ResultText(result, l->Write());
}

DS_BUILTIN(F_Read)
{
    CDS_List* l = ListArg(args);
    if (l == nullptr)
        return;
    // A string value without text returns before Read is called, leaving the list as it is. str is
    // tested before its text is looked at.
    if (ValueKind(args[1]) == VALUE_STRING && (args[1].str == nullptr || args[1].str->text == nullptr))
        return;
    const bool legacy = Ds_LegacyArg(argc, args);
    l->Read(GetArgString(args, 1), legacy);
}

}  // namespace

// The first number is the argument count. ds_list_add has -1 because it takes any number of
// values, and F_Add checks argc itself.
void DsFns_RegisterList()
{
    Function_Add("ds_list_create", F_Create, 0, 1);
    Function_Add("ds_list_destroy", F_Destroy, 1, 1);
    Function_Add("ds_list_clear", F_Clear, 1, 1);
    Function_Add("ds_list_copy", F_Copy, 2, 1);
    Function_Add("ds_list_size", F_Size, 1, 1);
    Function_Add("ds_list_empty", F_Empty, 1, 1);
    Function_Add("ds_list_add", F_Add, -1, 1);
    Function_Add("ds_list_insert", F_Insert, 3, 1);
    Function_Add("ds_list_replace", F_Replace, 3, 1);
    Function_Add("ds_list_delete", F_Delete, 2, 1);
    Function_Add("ds_list_find_index", F_FindIndex, 2, 1);
    Function_Add("ds_list_find_value", F_FindValue, 2, 1);
    Function_Add("ds_list_mark_as_list", F_MarkAsList, 2, 1);
    Function_Add("ds_list_mark_as_map", F_MarkAsMap, 2, 1);
    Function_Add("ds_list_sort", F_Sort, 2, 1);
    Function_Add("ds_list_shuffle", F_Shuffle, 1, 1);
    Function_Add("ds_list_write", F_Write, 1, 1);
    Function_Add("ds_list_read", F_Read, 2, 1);
    Function_Add("ds_list_set", F_Set, 3, 1);
    Function_Add("ds_list_set_post", F_SetPost, 3, 1);
    Function_Add("ds_list_set_pre", F_SetPre, 3, 1);
}
