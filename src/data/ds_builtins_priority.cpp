// The priority-queue built-ins.
#include "data/ds_builtin_support.h"
#include "data/ds_sequences.h"
#include "vm/calls/builtin_table.h"

namespace {

// Lets scripts work on priority queues by id: a built-in finds the CDS_Priority for argument 0 in
// g_DsPriorities and passes the remaining arguments to it. If the lookup gives null, the call ends
// without writing result. DsFns_RegisterPriority binds the functions to their script names.
CDS_Priority* PriorityArg(ScriptValue* args) { return Ds_Arg(g_DsPriorities, args, 0); }

DS_BUILTIN(F_Create) { Ds_ResultReal(result, g_DsPriorities.Add(new CDS_Priority())); }

DS_BUILTIN(F_Destroy)
{
    const int32_t id = GetArgInt32(args, 0);
    CDS_Priority* p = g_DsPriorities.Get(id);
    if (p == nullptr)
        return Ds_ReportMissing();
    // The slot is given up before the object is deleted, so the table is not left pointing at
    // freed memory. That is why p is fetched first.
    g_DsPriorities.Free(id);
    delete p;
}

DS_BUILTIN(F_Clear)
{
    if (CDS_Priority* p = PriorityArg(args))
        p->Clear();
}

DS_BUILTIN(F_Copy)
{
    CDS_Priority* to = PriorityArg(args);
    // A missing destination ends the copy before the second id is looked at.
    CDS_Priority* from = to ? Ds_Arg(g_DsPriorities, args, 1) : nullptr;
    if (from != nullptr)
        to->Assign(from);
}

DS_BUILTIN(F_Size)
{
    if (CDS_Priority* p = PriorityArg(args))
        Ds_ResultReal(result, p->Size());
}

DS_BUILTIN(F_Empty)
{
    if (CDS_Priority* p = PriorityArg(args))
        Ds_ResultReal(result, p->Empty() ? 1 : 0);
}

DS_BUILTIN(F_Add)
{
    // args[1] is the value and args[2] its priority, the same order as in F_ChangePriority.
    if (CDS_Priority* p = PriorityArg(args))
        p->Add(args[1], args[2]);
}

DS_BUILTIN(F_ChangePriority)
{
    if (CDS_Priority* p = PriorityArg(args))
        p->ChangePriority(args[1], args[2]);
}

DS_BUILTIN(F_FindPriority)
{
    if (CDS_Priority* p = PriorityArg(args))
        Ds_ResultCell(result, p->FindPriority(args[1]), true);
}

DS_BUILTIN(F_DeleteValue)
{
    if (CDS_Priority* p = PriorityArg(args))
        p->DeleteValue(args[1]);
}

DS_BUILTIN(F_DeleteMin)
{
    // Result goes into the removal itself, as the entry is gone afterwards. F_FindMin can instead
    // pass on a cell that stays in the queue.
    if (CDS_Priority* p = PriorityArg(args))
        p->DeleteMin(result);
}

DS_BUILTIN(F_FindMin)
{
    if (CDS_Priority* p = PriorityArg(args))
        Ds_ResultCell(result, p->FindMin(), true);
}

DS_BUILTIN(F_DeleteMax)
{
    if (CDS_Priority* p = PriorityArg(args))
        p->DeleteMax(result);
}

DS_BUILTIN(F_FindMax)
{
    if (CDS_Priority* p = PriorityArg(args))
        Ds_ResultCell(result, p->FindMax(), true);
}

DS_BUILTIN(F_Write)
{
    if (CDS_Priority* p = PriorityArg(args))
        Ds_ResultText(result, p->Write());
}

DS_BUILTIN(F_Read)
{
    if (CDS_Priority* p = PriorityArg(args)) {
        // The argc test comes first so that args[2] is read only when a third argument was given;
        // otherwise legacy is false.
        const bool legacy = argc == 3 && GetArgBool(args, 2);
        p->Read(GetArgString(args, 1), legacy);
    }
}

}  // namespace

// ds_priority_read is entered with 2 arguments, though F_Read also takes the optional third one.
void DsFns_RegisterPriority()
{
    Function_Add("ds_priority_create", F_Create, 0, 1);
    Function_Add("ds_priority_destroy", F_Destroy, 1, 1);
    Function_Add("ds_priority_clear", F_Clear, 1, 1);
    Function_Add("ds_priority_copy", F_Copy, 2, 1);
    Function_Add("ds_priority_size", F_Size, 1, 1);
    Function_Add("ds_priority_empty", F_Empty, 1, 1);
    Function_Add("ds_priority_add", F_Add, 3, 1);
    Function_Add("ds_priority_change_priority", F_ChangePriority, 3, 1);
    Function_Add("ds_priority_find_priority", F_FindPriority, 2, 1);
    Function_Add("ds_priority_delete_value", F_DeleteValue, 2, 1);
    Function_Add("ds_priority_delete_min", F_DeleteMin, 1, 1);
    Function_Add("ds_priority_find_min", F_FindMin, 1, 1);
    Function_Add("ds_priority_delete_max", F_DeleteMax, 1, 1);
    Function_Add("ds_priority_find_max", F_FindMax, 1, 1);
    Function_Add("ds_priority_write", F_Write, 1, 1);
    Function_Add("ds_priority_read", F_Read, 2, 1);
}
