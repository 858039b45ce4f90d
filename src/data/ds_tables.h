// The per-kind tables that turn data-structure ids into structures, the id rule (the lowest
// free id first), the recursive "DsMutex" that guards maps, the destruction of nested maps
// and lists named by marked values, and the release of everything at the end of a run.
#pragma once

#include <cstdint>

#include "core/memory/memory.h"
#include "vm/calls/builtin_table.h"

class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;
struct ScriptValue;

// Kind numbers as the built-in constants give them.
enum DsKind : int32_t {
    DS_TYPE_MAP = 1,
    DS_TYPE_LIST = 2,
    DS_TYPE_STACK = 3,
    DS_TYPE_QUEUE = 4,
    DS_TYPE_GRID = 5,
    DS_TYPE_PRIORITY = 6,
};

// {capacity, slots, count}: count is one more than the highest id ever given out and never
// decreases; a null slot is free; the slot array grows by 16 and never shrinks.
template <class T>
struct DsTable {
    int32_t capacity = 0;
    T** slots = nullptr;
    int32_t count = 0;

    // No slot below this one is free: the search for the lowest free id starts here.
    int32_t firstFree = 0;

    T* Get(int32_t id) const { return (id >= 0 && id < count) ? slots[id] : nullptr; }
    // Empties a slot (the structure is the caller's to delete).
    void Free(int32_t id)
    {
        slots[id] = nullptr;
        if (id < firstFree)
            firstFree = id;
    }
    // The lowest free id (the slot stays null), or -1 when the table cannot grow.
    int32_t AllocIndex()
    {
        for (; firstFree < count; ++firstFree)
            if (slots[firstFree] == nullptr)
                return firstFree;
        if (count >= capacity) {
            void* block = MEMORY_REALLOC(slots, sizeof(T*) * size_t(count + 16));
            if (block == nullptr) {
                Function_ReportRefusal();
                return -1;
            }
            slots = static_cast<T**>(block);
            capacity = count + 16;
        }
        return count++;
    }
    // Takes an id and stores the structure there in one step; -1 (the structure deleted)
    // when no id can be had.
    int32_t Add(T* structure)
    {
        const int32_t id = AllocIndex();
        if (id < 0)
            delete structure;
        else
            slots[id] = structure;
        return id;
    }
};

extern DsTable<CDS_Stack> g_DsStacks;
extern DsTable<CDS_Queue> g_DsQueues;
extern DsTable<CDS_List> g_DsLists;
extern DsTable<CDS_Map> g_DsMaps;
extern DsTable<CDS_Priority> g_DsPriorities;
extern DsTable<CDS_Grid> g_DsGrids;

void DsMutex_Lock();
void DsMutex_Unlock();
struct DsMutexHold {
    DsMutexHold() { DsMutex_Lock(); }
    ~DsMutexHold() { DsMutex_Unlock(); }
    DsMutexHold(const DsMutexHold&) = delete;
    DsMutexHold& operator=(const DsMutexHold&) = delete;
};

// Whole-table walks: the slot array and its count.
CDS_Stack** DsStack_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);
CDS_Grid** DsGrid_GetTable(int32_t* count);
CDS_List** DsList_GetTable(int32_t* count);
CDS_Map** DsMap_GetTable(int32_t* count);

int32_t DsStack_Create();
// A grid of that size at the lowest free id; -1 for a size that cannot be made.
int32_t DsGrid_Create(int32_t width, int32_t height);
// The lowest free id; the caller stores its structure there before anything else allocates.
int32_t DsList_AllocIndex();
int32_t DsMap_AllocIndex();   // under "DsMutex"
// A valid id's list; otherwise reports "Data structure with index does not exist." and null.
CDS_List* DsList_Get(int32_t id);

// Which structure a mark names: every list and map gets a serial when made.
uint32_t Ds_NextSerial();
// The map or list a marked value names: its id must hold the structure that held it when the
// mark was set, and that structure must not be in the middle of its destruction.
CDS_Map* Ds_MarkedMap(const ScriptValue& value);
CDS_List* Ds_MarkedList(const ScriptValue& value);
// Sets the mark (and the serial of the structure the id now names) on a value.
void Ds_SetMapMark(ScriptValue& value, int32_t id);
void Ds_SetListMark(ScriptValue& value, int32_t id);

// Destroys the maps and lists named by the marked values of a list or map being cleared, and
// the ones those name in turn, through a work list: cycles and long chains end, and the
// structure being cleared is never destroyed by its own contents. Under "DsMutex".
void Ds_DestroyNestedOf(CDS_List* list);
void Ds_DestroyNestedOf(CDS_Map* map);
// Destroys the list or map at a valid id with everything it names, and empties the slot.
void Ds_DestroyListAt(int32_t id);
void Ds_DestroyMapAt(int32_t id);

// The release of every structure at the end of a run; ids start from 0 again afterwards.
void Ds_FreeAll();
// Forgets the maps handed to events (async_load, the network events' map); installed by the
// asynchronous event pass.
extern void (*g_DsForgetEventMaps)();

// "Data structure with index does not exist." as a script error.
void Ds_ReportMissing();
