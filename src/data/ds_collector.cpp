// What the data structures hold for the collector of script objects: one root marker that
// marks every stored value of every structure under "DsMutex".
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "vm/run/gc.h"

namespace {

void MarkOne(void* marker, const ScriptValue* value) { GC_MarkValue(static_cast<GCMarker*>(marker), value); }

template <class T>
void MarkTable(const DsTable<T>& table, GCMarker* marker)
{
    for (int32_t i = 0; i < table.count; ++i)
        if (table.slots[i] != nullptr)
            table.slots[i]->Visit(MarkOne, marker);
}

void MarkStructures(GCMarker* marker)
{
    DsMutexHold hold;
    MarkTable(g_DsStacks, marker);
    MarkTable(g_DsQueues, marker);
    MarkTable(g_DsLists, marker);
    MarkTable(g_DsMaps, marker);
    MarkTable(g_DsPriorities, marker);
    MarkTable(g_DsGrids, marker);
}

}  // namespace

void Ds_InstallCollectorRoots() { GC_AddRootMarker(MarkStructures); }
