// The six tables, "DsMutex", the serials of marks and the destruction of nested structures.
#include "data/ds_tables.h"

#include <vector>

#include "core/system/mutex.h"
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_sequences.h"
#include "data/ds_value.h"
#include "vm/calls/arg_getters.h"
#include "vm/debug/error_report.h"

// Turns script ids into live structures, one table per kind, and destroys maps and lists together
// with those nested in them. A marked value carries an id and a serial; a lookup goes from the id
// to the table slot and then compares serials, so a reused id does not match an old mark.
// Destruction empties the slot and sets busy, then puts the structure on a work list that takes
// its contents before deleting it. Serials, map ids and destruction share one recursive mutex.
DsTable<CDS_Stack> g_DsStacks;
DsTable<CDS_Queue> g_DsQueues;
DsTable<CDS_List> g_DsLists;
DsTable<CDS_Map> g_DsMaps;
DsTable<CDS_Priority> g_DsPriorities;
DsTable<CDS_Grid> g_DsGrids;

void (*g_DsForgetEventMaps)() = nullptr;

namespace {

// Made with the program, before any thread can lock it, and never destroyed.
CMutex& DsMutex()
{
    // Built on the first call, so a static constructor elsewhere that locks early still finds it;
    // the raw pointer leaves no destructor to run at exit.
    static CMutex* mutex = new CMutex("DsMutex");
    return *mutex;
}
[[maybe_unused]] CMutex& g_MadeAtStart = DsMutex();

uint32_t g_NextSerial = 0;

}  // namespace

void DsMutex_Lock() { DsMutex().Lock(); }
void DsMutex_Unlock() { DsMutex().Unlock(); }

void Ds_ReportMissing() { ReportScriptError("Data structure with index does not exist.", false); }

// The comma stores the count before the slots are returned. Entries may be null, and the array can
// move when the table next grows.
CDS_Stack** DsStack_GetTable(int32_t* count) { return *count = g_DsStacks.count, g_DsStacks.slots; }
CDS_Queue** DsQueue_GetTable(int32_t* count) { return *count = g_DsQueues.count, g_DsQueues.slots; }
CDS_Priority** DsPriority_GetTable(int32_t* count) { return *count = g_DsPriorities.count, g_DsPriorities.slots; }
CDS_Grid** DsGrid_GetTable(int32_t* count) { return *count = g_DsGrids.count, g_DsGrids.slots; }
CDS_List** DsList_GetTable(int32_t* count) { return *count = g_DsLists.count, g_DsLists.slots; }
CDS_Map** DsMap_GetTable(int32_t* count) { return *count = g_DsMaps.count, g_DsMaps.slots; }

int32_t DsStack_Create() { return g_DsStacks.Add(new CDS_Stack()); }

int32_t DsGrid_Create(int32_t width, int32_t height)
{
    CDS_Grid* grid = new CDS_Grid();
    // Sized before it gets an id, so a refused size uses up no slot.
    if (!grid->SetSize(width, height)) {
        delete grid;
        return -1;
    }
    return g_DsGrids.Add(grid);
}

int32_t DsList_AllocIndex() { return g_DsLists.AllocIndex(); }

int32_t DsMap_AllocIndex()
{
    // The hold ends on return while the slot is still empty; to keep the id, a caller holds the
    // mutex across this call and its own store.
    DsMutexHold hold;
    return g_DsMaps.AllocIndex();
}

CDS_List* DsList_Get(int32_t id)
{
    CDS_List* list = g_DsLists.Get(id);
    if (list == nullptr)
        Ds_ReportMissing();
    return list;
}

uint32_t Ds_NextSerial()
{
    // Serials fill the flags word above its low four bits; 0 names nothing.
    DsMutexHold hold;
    // After 0x0FFFFFFF the sum masks to 0, which is skipped, so the next serial is 1.
    g_NextSerial = (g_NextSerial + 1) & 0x0FFFFFFFu;
    if (g_NextSerial == 0)
        g_NextSerial = 1;
    return g_NextSerial;
}

namespace {

int32_t MarkedId(const ScriptValue& value)
{
    int32_t id = 0;
    if (ValueKind(value) == VALUE_REAL || ValueKind(value) == VALUE_BOOL)
        return TruncToInt32(value.real);
    // The conversion gets a copy whose mark bits are cleared; -1 on failure lies outside every
    // table, so Get returns null for it.
    ScriptValue plain = value;
    plain.kind &= VALUE_KIND_MASK;
    return ValueToInt32(plain, &id) ? id : -1;
}

template <class T>
T* Marked(const DsTable<T>& table, const ScriptValue& value)
{
    T* s = table.Get(MarkedId(value));
    // If id 5 was marked with serial 40 and now holds a structure with serial 41, the mark finds
    // nothing.
    if (s == nullptr || s->busy || s->serial != Ds_FlagsSerial(value.flags))
        return nullptr;
    return s;
}

template <class T>
void SetMark(const DsTable<T>& table, ScriptValue& value, int32_t id, uint32_t mark)
{
    const T* s = table.Get(id);
    // Both marks are cleared first, so a value never carries two. The number is untouched: the
    // value must already hold this id, since MarkedId reads it back from there.
    value.kind = (value.kind & ~NestedMarks) | mark;
    // An empty slot gives serial 0, which Ds_NextSerial never hands out, so store the structure in
    // its slot before marking.
    value.flags = Ds_SerialFlags(s != nullptr ? s->serial : 0);
}

}  // namespace

CDS_Map* Ds_MarkedMap(const ScriptValue& value)
{
    return (value.kind & NestedMapMark) ? Marked(g_DsMaps, value) : nullptr;
}

CDS_List* Ds_MarkedList(const ScriptValue& value)
{
    return (value.kind & NestedMapMark) == 0 && (value.kind & NestedListMark) ? Marked(g_DsLists, value) : nullptr;
}

void Ds_SetMapMark(ScriptValue& value, int32_t id) { SetMark(g_DsMaps, value, id, NestedMapMark); }
void Ds_SetListMark(ScriptValue& value, int32_t id) { SetMark(g_DsLists, value, id, NestedListMark); }

namespace {

// The structures taken out of their tables and waiting for destruction.
struct Doomed {
    std::vector<CDS_Map*> maps;
    std::vector<CDS_List*> lists;

    // Takes the structure a marked value names out of its table (once: a taken structure is
    // busy, so a second mark naming it finds nothing).
    void Take(ScriptValue& value)
    {
        if (value.kind < NestedListMark)
            return;
        if (CDS_Map* m = Ds_MarkedMap(value)) {
            Detach(g_DsMaps, MarkedId(value), m);
            maps.push_back(m);
        } else if (CDS_List* l = Ds_MarkedList(value)) {
            Detach(g_DsLists, MarkedId(value), l);
            lists.push_back(l);
        }
        // The container is going away or being emptied: its value no longer names anything.
        value.kind &= VALUE_KIND_MASK;
    }
    template <class T>
    static void Detach(DsTable<T>& table, int32_t id, T* s)
    {
        table.Free(id);
        s->busy = true;
    }
    void TakeFrom(CDS_List* list)
    {
        // With their marks stripped, the items name nothing by the time the list is deleted.
        for (int32_t i = 0; i < list->count; ++i)
            Take(list->items[i]);
    }
    void TakeFrom(CDS_Map* map)
    {
        map->ForEachMutable([this](CDS_MapEntry& e) { Take(e.value); });
    }
    // Destroys everything taken, and what it names in turn, without recursion.
    void Run()
    {
        // Ends because a structure leaves its table when taken. If map A holds list B and B names
        // A, A is popped, B is queued and A deleted; B then finds no A and is deleted too.
        while (!maps.empty() || !lists.empty()) {
            if (!maps.empty()) {
                CDS_Map* m = maps.back();
                maps.pop_back();
                TakeFrom(m);
                delete m;
            } else {
                CDS_List* l = lists.back();
                lists.pop_back();
                TakeFrom(l);
                delete l;
            }
        }
    }
};

template <class T>
void DestroyNested(T* root)
{
    DsMutexHold hold;
    const bool wasBusy = root->busy;
    // The root stays in its table, so busy is what stops a nested mark from destroying it. The old
    // state is put back because the root may already be under destruction.
    root->busy = true;
    Doomed doomed;
    doomed.TakeFrom(root);
    doomed.Run();
    root->busy = wasBusy;
}

}  // namespace

void Ds_DestroyNestedOf(CDS_List* list) { DestroyNested(list); }
void Ds_DestroyNestedOf(CDS_Map* map) { DestroyNested(map); }

void Ds_DestroyListAt(int32_t id)
{
    DsMutexHold hold;
    CDS_List* list = g_DsLists.Get(id);
    if (list == nullptr)
        return;
    g_DsLists.Free(id);
    list->busy = true;
    Doomed doomed;
    // Unlike in DestroyNested, the root itself is queued, so Run deletes it after taking its
    // contents.
    doomed.lists.push_back(list);
    doomed.Run();
}

void Ds_DestroyMapAt(int32_t id)
{
    DsMutexHold hold;
    CDS_Map* map = g_DsMaps.Get(id);
    if (map == nullptr)
        return;
    g_DsMaps.Free(id);
    map->busy = true;
    Doomed doomed;
    doomed.maps.push_back(map);
    doomed.Run();
}

namespace {

template <class T>
void DeleteAll(DsTable<T>& table)
{
    for (int32_t i = 0; i < table.count; ++i) {
        delete table.slots[i];
        // Freeing slot 0 moves firstFree back to 0, so ids restart there although count stays.
        table.Free(i);
    }
}

}  // namespace

void Ds_FreeAll()
{
    DsMutexHold hold;
    // Destroying one map may empty later slots; those ids are then passed over.
    for (int32_t i = 0; i < g_DsMaps.count; ++i)
        Ds_DestroyMapAt(i);
    for (int32_t i = 0; i < g_DsLists.count; ++i)
        Ds_DestroyListAt(i);
    DeleteAll(g_DsStacks);
    DeleteAll(g_DsQueues);
    DeleteAll(g_DsGrids);
    DeleteAll(g_DsPriorities);
    if (g_DsForgetEventMaps != nullptr)
        g_DsForgetEventMaps();
}
