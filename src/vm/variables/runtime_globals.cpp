// The record of the object runtime's own globals: slot -> the object value put there, made on
// the first record and marked by a root marker of the collector while it holds any.
#include "vm/variables/runtime_globals.h"

#include "core/containers/open_hash_map.h"
#include "core/memory/memory.h"
#include "vm/run/gc.h"
#include "vm/variables/variables.h"

namespace {

OpenHashMap<int32_t, ScriptValue> s_record{OpenHashMap<int32_t, ScriptValue>::Unmade{}};

void MarkRecorded(GCMarker* marker)
{
    for (int i = 0; i < s_record.Capacity(); ++i)
        if (s_record.EntryAt(i).hash != 0)
            GC_MarkValue(marker, &s_record.EntryAt(i).value);
}

} // namespace

void RuntimeGlobals_Record(QNObjectBase* global, int32_t slot)
{
    const ScriptValue* cell = global != nullptr && slot >= 0 ? Variable_FoundCell(global, slot) : nullptr;
    if (cell == nullptr || ValueKind(*cell) != VALUE_OBJECT || cell->obj == nullptr)
        return;
    ScriptValue recorded;
    CopyValue(recorded, *cell);
    if (!s_record.Make(8) || !s_record.Insert(slot, recorded))
        MemoryManager::OnRefused();
    GC_AddRootMarker(MarkRecorded);
}

const ScriptValue* RuntimeGlobals_Find(int32_t slot)
{
    return s_record.Find(slot);
}

void RuntimeGlobals_Forget()
{
    // Object values own nothing a record would release.
    s_record.Unmake();
    GC_RemoveRootMarker(MarkRecorded);
}
