// Storage of the string-entry handle table.
#include "vm/run/string_entries.h"

#include "core/memory/memory.h"

// Backs string handles with one table that grows on demand and is freed only once none is live;
// count starts at 1, keeping handle 0 for null.
StringEntryTable g_StringEntries = {nullptr, 1, 0, 0, 0};

bool StringEntry_Grow()
{
    StringEntryTable& t = g_StringEntries;
    // Capacity goes 0, 1024, 2048, 4096.
    uint32_t capacity = t.capacity ? t.capacity * 2 : 1024;
    void* grown = MemoryManager::Realloc(t.slots, sizeof(uintptr_t) * capacity, __FILE__, __LINE__);
    if (!grown)
        return false;
    t.slots = static_cast<uintptr_t*>(grown);
    t.capacity = capacity;
    return true;
}

void StringEntry_FreeTable()
{
    if (g_StringEntries.live != 0)
        return;
    MemoryManager::Free(g_StringEntries.slots);
    // Capacity 0 makes the next new handle allocate afresh.
    g_StringEntries = {nullptr, 1, 0, 0, 0};
}
