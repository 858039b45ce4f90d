// The global object table: one entry per collectable object, scanned from a
// free hint so that entering an object costs no search in the common case.
#include <cstring>

#include "script/object_base.h"
#include "script/script_memory.h"

ObjectTable g_ObjectTable;

static constexpr int32_t kInitialCapacity = 128;

static bool GrowTable(int32_t capacity) {
    auto* items = static_cast<QNObjectBase**>(ScriptRealloc(g_ObjectTable.items,
                                                            sizeof(QNObjectBase*) * size_t(g_ObjectTable.capacity),
                                                            sizeof(QNObjectBase*) * size_t(capacity), __LINE__));
    // An object the table cannot hold would be out of the collector's reach.
    if (!items) MemoryManager::OnRefused();
    g_ObjectTable.items = items;
    g_ObjectTable.capacity = capacity;
    return true;
}

void ObjectTable_Enter(QNObjectBase* object) {
    ObjectTable& t = g_ObjectTable;
    if (!t.items && !GrowTable(kInitialCapacity)) return;
    if (t.count >= t.capacity && !GrowTable(t.capacity * 3 / 2)) return;
    for (int32_t i = 0, index = t.freeHint; i < t.capacity; ++i, ++index) {
        if (index >= t.capacity) index = 0;
        if (!t.items[index]) {
            t.items[index] = object;
            t.freeHint = index;
            object->tableIndex = index;
            break;
        }
    }
    t.count++;
}

void ObjectTable_Leave(QNObjectBase* object) {
    ObjectTable& t = g_ObjectTable;
    int32_t index = object->tableIndex;
    // An object that holds no entry (already left) changes nothing.
    if (index < 0 || index >= t.capacity || t.items[index] != object) return;
    t.items[index] = nullptr;
    object->tableIndex = -1;
    if (index < t.freeHint) t.freeHint = index;
    t.count--;
}

void ObjectTable_Shutdown() {
    ScriptFree(g_ObjectTable.items);
    g_ObjectTable = ObjectTable{};
}
