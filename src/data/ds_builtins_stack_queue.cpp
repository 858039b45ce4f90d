// ds_set_precision, ds_exists and the stack and queue built-ins.
#include "data/ds_builtin_support.h"
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_sequences.h"
#include "vm/calls/builtin_table.h"

namespace {

// Provides the script functions for stacks and queues, plus two that belong to no single
// structure: one sets the precision and the other tests whether an id of a given type is live. A
// stack or queue call finds its object by id in g_DsStacks or g_DsQueues, and does nothing to it
// if the lookup gives null. Push and enqueue accept several values in one call. Registration is
// split in three, so the common, stack and queue groups can be added separately.
DS_BUILTIN(F_SetPrecision) { Ds_SetPrecision(GetArgReal(args, 0)); }

DS_BUILTIN(F_Exists)
{
    // The test may read g_DsMaps, which the map built-ins change under this same lock.
    DsMutexHold hold;
    const int32_t id = GetArgInt32(args, 0);
    bool found = false;
    // Ids are counted per table, so id 0 can be a list and a map at once and the type argument
    // must choose. An unknown type leaves found false and the answer is 0.
    switch (GetArgInt32(args, 1)) {
    case DS_TYPE_MAP: found = g_DsMaps.Get(id) != nullptr; break;
    case DS_TYPE_LIST: found = g_DsLists.Get(id) != nullptr; break;
    case DS_TYPE_STACK: found = g_DsStacks.Get(id) != nullptr; break;
    case DS_TYPE_QUEUE: found = g_DsQueues.Get(id) != nullptr; break;
    case DS_TYPE_GRID: found = g_DsGrids.Get(id) != nullptr; break;
    case DS_TYPE_PRIORITY: found = g_DsPriorities.Get(id) != nullptr; break;
    default: break;
    }
    Ds_ResultReal(result, found ? 1 : 0);
}

// ---- stack ----

DS_BUILTIN(F_StackCreate) { Ds_ResultReal(result, DsStack_Create()); }

DS_BUILTIN(F_StackDestroy)
{
    const int32_t id = GetArgInt32(args, 0);
    CDS_Stack* s = g_DsStacks.Get(id);
    if (s == nullptr)
        return Ds_ReportMissing();
    // Free empties the slot while s still holds the pointer; after it the id no longer leads to
    // the object, so the delete needs the saved copy.
    g_DsStacks.Free(id);
    delete s;
}

DS_BUILTIN(F_StackClear)
{
    if (CDS_Stack* s = Ds_Arg(g_DsStacks, args, 0))
        s->Clear();
}

DS_BUILTIN(F_StackCopy)
{
    CDS_Stack* to = Ds_Arg(g_DsStacks, args, 0);
    // Both stacks must be found before Assign runs; a missing one leaves the destination as it
    // was.
    CDS_Stack* from = to ? Ds_Arg(g_DsStacks, args, 1) : nullptr;
    if (from != nullptr)
        to->Assign(from);
}

DS_BUILTIN(F_StackSize)
{
    if (CDS_Stack* s = Ds_Arg(g_DsStacks, args, 0))
        Ds_ResultReal(result, s->Size());
}

DS_BUILTIN(F_StackEmpty)
{
    if (CDS_Stack* s = Ds_Arg(g_DsStacks, args, 0))
        Ds_ResultReal(result, s->Empty() ? 1 : 0);
}

DS_BUILTIN(F_StackPush)
{
    // argc is tested first so that a call without arguments never looks up args[0]. Only the short
    // call is reported in this block; a failed lookup is left to Ds_Arg.
    if (argc < 2 || Ds_Arg(g_DsStacks, args, 0) == nullptr) {
        if (argc < 2)
            Ds_ReportMissing();
        return;
    }
    const int32_t id = GetArgInt32(args, 0);
    // Values go on in argument order, so pushing 1, 2, 3 leaves 3 on top. The id is looked up
    // again for each value, so no pointer is kept from one push to the next.
    for (int i = 1; i < argc; ++i)
        if (CDS_Stack* s = g_DsStacks.Get(id))
            s->Push(args[i]);
}

DS_BUILTIN(F_StackPop)
{
    // The cell that Pop returns is handed on at once, before another call can change the stack.
    if (CDS_Stack* s = Ds_Arg(g_DsStacks, args, 0))
        Ds_ResultCell(result, s->Pop(), true);
}

DS_BUILTIN(F_StackTop)
{
    if (CDS_Stack* s = Ds_Arg(g_DsStacks, args, 0))
        Ds_ResultCell(result, s->Top(), true);
}

DS_BUILTIN(F_StackWrite)
{
    if (CDS_Stack* s = Ds_Arg(g_DsStacks, args, 0))
        Ds_ResultText(result, s->Write());
}

DS_BUILTIN(F_StackRead)
{
    if (CDS_Stack* s = Ds_Arg(g_DsStacks, args, 0)) {
        const bool legacy = Ds_LegacyArg(argc, args);
        s->Read(GetArgString(args, 1), legacy);
    }
}

// ---- queue ----

DS_BUILTIN(F_QueueCreate) { Ds_ResultReal(result, g_DsQueues.Add(new CDS_Queue())); }

DS_BUILTIN(F_QueueDestroy)
{
    const int32_t id = GetArgInt32(args, 0);
    CDS_Queue* q = g_DsQueues.Get(id);
    if (q == nullptr)
        return Ds_ReportMissing();
    g_DsQueues.Free(id);
    delete q;
}

DS_BUILTIN(F_QueueClear)
{
    if (CDS_Queue* q = Ds_Arg(g_DsQueues, args, 0))
        q->Clear();
}

DS_BUILTIN(F_QueueCopy)
{
    CDS_Queue* to = Ds_Arg(g_DsQueues, args, 0);
    CDS_Queue* from = to ? Ds_Arg(g_DsQueues, args, 1) : nullptr;
    if (from != nullptr)
        to->Assign(from);
}

DS_BUILTIN(F_QueueSize)
{
    if (CDS_Queue* q = Ds_Arg(g_DsQueues, args, 0))
        Ds_ResultReal(result, q->Size());
}

DS_BUILTIN(F_QueueEmpty)
{
    if (CDS_Queue* q = Ds_Arg(g_DsQueues, args, 0))
        Ds_ResultReal(result, q->Empty() ? 1 : 0);
}

DS_BUILTIN(F_QueueEnqueue)
{
    // A call with only the id passes this test but then gives the loop below no rounds, so nothing
    // is enqueued. F_StackPush reports such a call instead.
    if (Ds_Arg(g_DsQueues, args, 0) == nullptr)
        return;
    const int32_t id = GetArgInt32(args, 0);
    // Enqueuing 1, 2, 3 makes 1 the first of them to be dequeued. As in F_StackPush, the queue is
    // looked up afresh for each value.
    for (int i = 1; i < argc; ++i)
        if (CDS_Queue* q = g_DsQueues.Get(id))
            q->Enqueue(args[i]);
}

DS_BUILTIN(F_QueueDequeue)
{
    // Removes the front element, whereas F_QueueHead and F_QueueTail only look at the ends.
    if (CDS_Queue* q = Ds_Arg(g_DsQueues, args, 0))
        Ds_ResultCell(result, q->Dequeue(), true);
}

DS_BUILTIN(F_QueueHead)
{
    if (CDS_Queue* q = Ds_Arg(g_DsQueues, args, 0))
        Ds_ResultCell(result, q->Head(), true);
}

DS_BUILTIN(F_QueueTail)
{
    if (CDS_Queue* q = Ds_Arg(g_DsQueues, args, 0))
        Ds_ResultCell(result, q->Tail(), true);
}

DS_BUILTIN(F_QueueWrite)
{
    if (CDS_Queue* q = Ds_Arg(g_DsQueues, args, 0))
        Ds_ResultText(result, q->Write());
}

DS_BUILTIN(F_QueueRead)
{
    if (CDS_Queue* q = Ds_Arg(g_DsQueues, args, 0)) {
        const bool legacy = Ds_LegacyArg(argc, args);
        q->Read(GetArgString(args, 1), legacy);
    }
}

}  // namespace

// F_Exists reaches into all six tables, which is why it is registered apart from the stack and
// queue groups.
void DsFns_RegisterCommon()
{
    Function_Add("ds_set_precision", F_SetPrecision, 1, 1);
    Function_Add("ds_exists", F_Exists, 2, 1);
}

// The -1 for ds_stack_push stands for a varying number of arguments, so F_StackPush checks argc
// itself. ds_stack_read is entered with 2, and its optional flag is found through Ds_LegacyArg.
void DsFns_RegisterStack()
{
    Function_Add("ds_stack_create", F_StackCreate, 0, 1);
    Function_Add("ds_stack_destroy", F_StackDestroy, 1, 1);
    Function_Add("ds_stack_clear", F_StackClear, 1, 1);
    Function_Add("ds_stack_copy", F_StackCopy, 2, 1);
    Function_Add("ds_stack_size", F_StackSize, 1, 1);
    Function_Add("ds_stack_empty", F_StackEmpty, 1, 1);
    Function_Add("ds_stack_push", F_StackPush, -1, 1);
    Function_Add("ds_stack_pop", F_StackPop, 1, 1);
    Function_Add("ds_stack_top", F_StackTop, 1, 1);
    Function_Add("ds_stack_write", F_StackWrite, 1, 1);
    Function_Add("ds_stack_read", F_StackRead, 2, 1);
}

// ds_queue_enqueue also has -1, since F_QueueEnqueue takes as many values as argc brings.
void DsFns_RegisterQueue()
{
    Function_Add("ds_queue_create", F_QueueCreate, 0, 1);
    Function_Add("ds_queue_destroy", F_QueueDestroy, 1, 1);
    Function_Add("ds_queue_clear", F_QueueClear, 1, 1);
    Function_Add("ds_queue_copy", F_QueueCopy, 2, 1);
    Function_Add("ds_queue_size", F_QueueSize, 1, 1);
    Function_Add("ds_queue_empty", F_QueueEmpty, 1, 1);
    Function_Add("ds_queue_enqueue", F_QueueEnqueue, -1, 1);
    Function_Add("ds_queue_dequeue", F_QueueDequeue, 1, 1);
    Function_Add("ds_queue_head", F_QueueHead, 1, 1);
    Function_Add("ds_queue_tail", F_QueueTail, 1, 1);
    Function_Add("ds_queue_write", F_QueueWrite, 1, 1);
    Function_Add("ds_queue_read", F_QueueRead, 2, 1);
}
