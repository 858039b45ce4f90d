// The native-side operations on maps, lists, queues, stacks and grid cells.
#include "data/ds_native.h"

#include <cstdarg>
#include <memory>
#include <new>

#include "core/memory/memory.h"
#include "core/system/console.h"
#include "data/ds_builtin_support.h"
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_sequences.h"
#include "vm/debug/error_report.h"
#include "vm/debug/vm_error.h"

namespace {

// A temporary string value (released by its destructor).
struct Text {
    ScriptValue v;
    explicit Text(const char* text) { InitValueString(&v, text); }
    ~Text() { ReleaseValue(v); }
};

// It needs no destructor because a real owns nothing. Written inline as Number(x).v, the temporary
// lives to the end of the full expression, so the reference stays valid through the call it is
// passed to.
struct Number {
    ScriptValue v;
    explicit Number(double d) { SetReal(v, d); }
};

// A value of the given integer kind (a 64-bit integer or a pointer).
ScriptValue Integer(int64_t value, uint32_t kind)
{
    ScriptValue v;
    v.i64 = value;
    v.flags = 0;
    v.kind = kind;
    return v;
}

// Adds under the lock when the map exists and the key is new.
int32_t Insert(int32_t index, const ScriptValue& key, const ScriptValue& value)
{
    DsMutexHold hold;
    CDS_Map* m = g_DsMaps.Get(index);
    return m != nullptr && m->Add(key, value) ? 1 : 0;
}

// Wraps the index in a ScriptValue and hands it over as a one-element argument array, so the id
// goes through the same Ds_Arg lookup that takes built-in arguments.
void MapAdd(int32_t index, const char* key, const ScriptValue& value)
{
    DsMutexHold hold;
    Text k(key);
    ScriptValue id;
    SetReal(id, index);
    if (CDS_Map* m = Ds_Arg(g_DsMaps, &id, 0))
        m->Add(k.v, value);
}

void ListAdd(int32_t index, const ScriptValue& value)
{
    if (CDS_List* l = g_DsLists.Get(index))
        l->Add(value);
    else
        Ds_ReportMissing();
}

// The map of n triples (key, real, text), or null when the map, its buckets or any pair could
// not be had (nothing is kept then).
CDS_Map* MapOfPairs(int32_t n, va_list ap)
{
    // Owning the map here means that an early return, or a bad_alloc thrown by PutPair, deletes it
    // with the pairs already in it. No lock is needed while filling, since the map has no id yet
    // and no other thread can reach it.
    std::unique_ptr<CDS_Map> map(new (std::nothrow) CDS_Map());
    if (map == nullptr || map->BucketCount() == 0)
        return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const char* key = va_arg(ap, const char*);
        // Both value slots are read for each triple, used or not, so the arguments stay in step: n
        // = 2 consumes six. The real must be passed as a double; an int 0 in its place is
        // undefined behaviour, so callers must write 0.0.
        const double real = va_arg(ap, double);
        const char* text = va_arg(ap, const char*);
        if (!map->PutPair(key, real, text))
            return nullptr;
    }
    return map.release();
}

// The map's id, or -1 (the map deleted) when no id can be had.
int32_t Register(CDS_Map* map)
{
    // Only the table needs the lock. Whichever way Add goes, the caller no longer owns the map and
    // must not use the pointer as its own.
    DsMutexHold hold;
    return g_DsMaps.Add(map);
}

// Adds key -> value when the key is new; ends the run when the pair is refused. The lock is
// let go first.
void AddOrEnd(int32_t index, const char* key, const ScriptValue& value)
{
    // Declared outside the block so that it outlives the lock and the key's text, both of which
    // are gone before OnRefused, a call that may not return.
    bool refused = false;
    {
        DsMutexHold hold;
        CDS_Map* m = g_DsMaps.Get(index);
        if (m == nullptr || key == nullptr)
            return;
        Text k(key);
        // Add answers false both for a key already present and for a pair it could not store;
        // Exists separates them. With "id" already in the map, Add is false and Exists true, so
        // refused stays false and the first value remains.
        refused = !m->Add(k.v, value) && !m->Exists(k.v);
    }
    if (refused)
        MemoryManager::OnRefused();
}

}  // namespace

int32_t DsMap_CreateWithPairs(int32_t n, ...)
{
    va_list ap;
    va_start(ap, n);
    CDS_Map* map = nullptr;
    try {
        map = MapOfPairs(n, ap);
    } catch (const std::bad_alloc&) {
        map = nullptr;   // a key's text refused on a thread of the library's
    }
    // Reached on both the normal and the bad_alloc path, since each va_start needs its va_end in
    // the same function.
    va_end(ap);
    return map != nullptr ? Register(map) : -1;
}

int32_t DsMap_CreateWithPairsOrEnd(int32_t n, ...)
{
    va_list ap;
    va_start(ap, n);
    CDS_Map* map;
    try {
        map = MapOfPairs(n, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    const int32_t id = map != nullptr ? Register(map) : -1;
    if (id < 0)
        MemoryManager::OnRefused();
    return id;
}

int32_t DsMap_CreateOrEnd() { return DsMap_CreateWithPairsOrEnd(0); }

void DsMap_AddRealOrEnd(int32_t index, const char* key, double value) { AddOrEnd(index, key, Number(value).v); }

void DsMap_AddStringOrEnd(int32_t index, const char* key, const char* text)
{
    Text v(text);
    AddOrEnd(index, key, v.v);
}

void DsMap_AddInt64OrEnd(int32_t index, const char* key, int64_t value)
{
    AddOrEnd(index, key, Integer(value, VALUE_INT64));
}

CDS_Map* DsMap_Get(int32_t index)
{
    // The lock covers the lookup alone. The caller uses the pointer after it is let go, so it must
    // know that the map is not destroyed meanwhile.
    DsMutexHold hold;
    return g_DsMaps.Get(index);
}

int32_t DsMap_PutReal(int32_t index, const char* key, double value)
{
    CDS_Map* m = DsMap_Get(index);
    if (key == nullptr || m == nullptr)
        return 0;
    // The result of AddPair is not looked at: putting 10 and then 20 under one new key gives 1
    // both times, and the map keeps 10.
    m->AddPair(key, value, nullptr);
    return 1;
}

int32_t DsMap_PutString(int32_t index, const char* key, const char* text)
{
    CDS_Map* m = DsMap_Get(index);
    if (key == nullptr || m == nullptr)
        return 0;
    Text k(key), v(text);
    m->Add(k.v, v.v);
    return 1;
}

void DsMap_Destroy(int32_t index)
{
    DsMutexHold hold;
    if (index < 0 || index >= g_DsMaps.count)
        return Ds_ReportMissing();
    Ds_DestroyMapAt(index);
}

int32_t DsMap_Create()
{
    DsMutexHold hold;
    return g_DsMaps.Add(new CDS_Map());
}

void DsMap_Clear(int32_t index)
{
    DsMutexHold hold;
    if (CDS_Map* m = g_DsMaps.Get(index))
        m->Clear();
    else
        Ds_ReportMissing();
}

void DsMap_AddInt(int32_t index, const char* key, int32_t value) { MapAdd(index, key, Number(value).v); }
void DsMap_AddReal(int32_t index, const char* key, double value) { MapAdd(index, key, Number(value).v); }

void DsMap_AddInt64(int32_t index, const char* key, int64_t value)
{
    // Kept as an integer kind because a double holds every integer exactly only up to 2^53:
    // 9007199254740993 would become 9007199254740992 as a real.
    MapAdd(index, key, Integer(value, VALUE_INT64));
}

void DsMap_AddString(int32_t index, const char* key, const char* text)
{
    Text v(text);
    MapAdd(index, key, v.v);
}

void DsMap_AddPointer(int32_t index, const char* key, int32_t value)
{
    MapAdd(index, key, Integer(value, VALUE_PTR));
}

void DsMap_AddValue(int32_t index, const char* key, const ScriptValue* value) { MapAdd(index, key, *value); }

void DsMap_AddList(int32_t index, const char* key, int32_t list)
{
    DsMutexHold hold;
    CDS_Map* m = g_DsMaps.Get(index);
    if (m == nullptr)
        return Ds_ReportMissing();
    if (g_DsLists.Get(list) == nullptr) {
        ReportScriptError("Invalid list index for value", false);
        return;
    }
    Text k(key);
    ScriptValue v;
    SetReal(v, list);
    // Without the mark the pair would be a plain number equal to the list's id. It is set before
    // Add so that the value goes in already marked.
    Ds_SetListMark(v, list);
    m->Add(k.v, v);
}

int32_t DsList_Create() { return g_DsLists.Add(new CDS_List()); }

void DsList_Clear(int32_t index)
{
    if (CDS_List* l = DsList_Get(index))
        l->Clear();
}

void DsList_Destroy(int32_t index)
{
    if (index < 0 || index >= g_DsLists.count)
        return Ds_ReportMissing();
    Ds_DestroyListAt(index);
}

void DsList_AddInt64(int32_t index, int64_t value)
{
    ScriptValue v;
    v.i64 = value;
    v.flags = 0;
    v.kind = VALUE_INT64;
    ListAdd(index, v);
}

void DsList_AddMap(int32_t index, int32_t map)
{
    CDS_List* l = g_DsLists.Get(index);
    if (l == nullptr)
        return Ds_ReportMissing();
    ScriptValue v;
    SetReal(v, map);
    l->Add(v);
    // Here the mark goes on the stored cell, not on the local v. The added value is the last one:
    // in a list that held three, it is at index 3.
    if (ScriptValue* last = l->GetValue(l->Size() - 1))
        Ds_SetMapMark(*last, map);
}

void DsList_AddInt(int32_t index, int32_t value) { ListAdd(index, Number(value).v); }
void DsList_AddReal(int32_t index, double value) { ListAdd(index, Number(value).v); }

void DsList_AddString(int32_t index, const char* text)
{
    Text v(text);
    ListAdd(index, v.v);
}

int32_t DsMap_InsertReal(int32_t index, const char* key, double value)
{
    if (key == nullptr)
        return 0;
    // Made before Insert takes the lock and released after it is let go, so the lock is held only
    // for the lookup and the add.
    Text k(key);
    return Insert(index, k.v, Number(value).v);
}

int32_t DsMap_InsertString(int32_t index, const char* key, const char* value)
{
    if (key == nullptr)
        return 0;
    Text k(key), v(value);
    return Insert(index, k.v, v.v);
}

int32_t DsMap_InsertInt64(int32_t index, const char* key, int64_t value)
{
    if (key == nullptr)
        return 0;
    Text k(key);
    ScriptValue v;
    v.i64 = value;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return Insert(index, k.v, v);
}

int32_t DsMap_InsertValue(int32_t index, const char* key, const ScriptValue* value)
{
    if (key == nullptr || value == nullptr)
        return 0;
    Text k(key);
    return Insert(index, k.v, *value);
}

int32_t DsMap_InsertRealReal(int32_t index, double key, double value)
{
    return Insert(index, Number(key).v, Number(value).v);
}

int32_t DsMap_InsertRealString(int32_t index, double key, const char* value)
{
    Text v(value);
    return Insert(index, Number(key).v, v.v);
}

bool DsMap_AddChecked(int32_t index, const ScriptValue* key, const ScriptValue* value)
{
    DsMutexHold hold;
    CDS_Map* m = g_DsMaps.Get(index);
    if (m == nullptr) {
        RuntimeError("Data structure with index %d, does not exist", index);
        return false;
    }
    return m->Add(*key, *value);
}

int32_t DsQueue_Create() { return g_DsQueues.Add(new CDS_Queue()); }

namespace {

CDS_Queue* QueueAt(int32_t index)
{
    // A negative id is turned away without a report, so -1 can stand for "no queue"; an id of 0 or
    // more that names no queue is reported.
    if (index < 0)
        return nullptr;
    CDS_Queue* q = g_DsQueues.Get(index);
    if (q == nullptr)
        Ds_ReportMissing();
    return q;
}

}  // namespace

void DsQueue_EnqueueValues(int32_t index, int32_t n, ...)
{
    CDS_Queue* q = QueueAt(index);
    if (q == nullptr)
        return;
    va_list ap;
    va_start(ap, n);
    for (int32_t i = 0; i < n; ++i) {
        // Both slots are read before choosing, which keeps the pairs in step: (5.0, null) enqueues
        // 5, and (5.0, "a") enqueues only "a".
        const double real = va_arg(ap, double);
        const char* text = va_arg(ap, const char*);
        if (text != nullptr) {
            Text v(text);
            q->Enqueue(v.v);
        } else {
            q->Enqueue(Number(real).v);
        }
    }
    va_end(ap);
}

void DsQueue_EnqueuePointers(int32_t index, int32_t n, ...)
{
    CDS_Queue* q = QueueAt(index);
    if (q == nullptr)
        return;
    va_list ap;
    va_start(ap, n);
    for (int32_t i = 0; i < n; ++i) {
        const double real = va_arg(ap, double);
        void* pointer = va_arg(ap, void*);
        ScriptValue v;
        if (pointer != nullptr) {
            v.ptr = pointer;
            v.flags = 0;
            v.kind = VALUE_PTR;
        } else {
            SetReal(v, real);
        }
        q->Enqueue(v);
    }
    va_end(ap);
}

void DsQueue_Dequeue(int32_t index, ScriptValue* out)
{
    // With no queue, out is left untouched, so a caller that reads it afterwards must give it a
    // value beforehand.
    if (CDS_Queue* q = QueueAt(index))
        Ds_ResultCell(out, q->Dequeue(), true);
}

int32_t DsQueue_Size(int32_t index)
{
    CDS_Queue* q = QueueAt(index);
    return q != nullptr ? q->Size() : 0;
}

void DsQueue_Clear(int32_t index)
{
    if (CDS_Queue* q = QueueAt(index))
        q->Clear();
}

void DsStack_PushArgs(int32_t n, ScriptValue** values)
{
    // The first entry is the id, so at least two are needed; an id with nothing to push gets the
    // same report as a bad id.
    if (n < 2)
        return Ds_ReportMissing();
    CDS_Stack* s = g_DsStacks.Get(GetArgInt32(values[0], 0));
    if (s == nullptr)
        return Ds_ReportMissing();
    // Pushed in order, so the last value ends on top: after id, 1, 2, 3 the first pop gives 3.
    for (int32_t i = 1; i < n; ++i)
        s->Push(*values[i]);
}

ScriptValue* DsStack_Pop(int32_t id)
{
    CDS_Stack* s = g_DsStacks.Get(id);
    if (s == nullptr) {
        Ds_ReportMissing();
        return nullptr;
    }
    return s->Pop();
}

void DsGrid_SetCell(int32_t id, int32_t x, int32_t y, const ScriptValue* value)
{
    CDS_Grid* g = g_DsGrids.Get(id);
    if (g == nullptr) {
        if (g_DsRuntimeChecks)
            Ds_ReportMissing();
        return;
    }
    // The bounds test runs whatever g_DsRuntimeChecks says; the flag decides only whether a
    // message is printed. Moving the test under the flag would let Set run for a cell outside the
    // grid.
    if (!g->Inside(x, y)) {
        if (g_DsRuntimeChecks)
            DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y,
                                 g->width, g->height);
        return;
    }
    g->Set(x, y, *value);
}

ScriptValue* DsGrid_GetCell(int32_t id, int32_t x, int32_t y)
{
    CDS_Grid* g = g_DsGrids.Get(id);
    if (g == nullptr) {
        if (g_DsRuntimeChecks)
            Ds_ReportMissing();
        return nullptr;
    }
    if (!g->Inside(x, y)) {
        if (g_DsRuntimeChecks)
            DebugConsole->Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", id, x, y,
                                 g->width, g->height);
        return nullptr;
    }
    return g->Cell(x, y);
}
