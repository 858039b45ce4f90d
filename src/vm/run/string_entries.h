// String entries of the operand stack. A string entry is 4 bytes wide, as the bytecode counts
// it, so on this 64-bit build it holds a 32-bit handle to the string holder instead of a
// pointer. Handles come from one table and are recycled; handle 0 stands for a null holder.
// A handle carries one reference of its holder.
#pragma once

#include <cstdint>

#include "core/memory/memory.h"
#include "script/value.h"

struct StringEntryTable {
    uintptr_t* slots;   // holder pointer, or (next free << 1) | 1 for a free slot
    uint32_t count;     // slots in use or on the free list (slot 0 is never used)
    uint32_t capacity;
    uint32_t freeHead;  // 0: none
    uint32_t live;
};
extern StringEntryTable g_StringEntries;

// Makes the table larger; false when no memory is left.
bool StringEntry_Grow();
// Shut-down: gives the table's storage back when no handle is live (else keeps it).
void StringEntry_FreeTable();

// A handle for s, taking over one reference of it (null gives 0). A table that cannot grow ends
// the run: handle 0 would read as the empty string wherever the value goes.
inline uint32_t StringEntry_New(RefCountedString* s)
{
    if (!s)
        return 0;
    StringEntryTable& t = g_StringEntries;
    uint32_t h = t.freeHead;
    if (h) {
        t.freeHead = uint32_t(t.slots[h] >> 1);
    } else {
        if (t.count >= t.capacity && !StringEntry_Grow()) {
            ReleaseString(s);
            MemoryManager::OnRefused();
        }
        h = t.count++;
    }
    t.slots[h] = reinterpret_cast<uintptr_t>(s);
    ++t.live;
    return h;
}

// The holder behind a handle (borrowed), or null for 0 and for anything that is no live handle.
inline RefCountedString* StringEntry_Get(uint32_t h)
{
    const StringEntryTable& t = g_StringEntries;
    if (h == 0 || h >= t.count || (t.slots[h] & 1))
        return nullptr;
    return reinterpret_cast<RefCountedString*>(t.slots[h]);
}

// Ends a handle and hands its reference to the caller.
inline RefCountedString* StringEntry_Take(uint32_t h)
{
    RefCountedString* s = StringEntry_Get(h);
    if (!s)
        return nullptr;
    StringEntryTable& t = g_StringEntries;
    t.slots[h] = (uintptr_t(t.freeHead) << 1) | 1;
    t.freeHead = h;
    --t.live;
    return s;
}

// Ends a handle and drops its reference.
inline void StringEntry_Release(uint32_t h)
{
    if (RefCountedString* s = StringEntry_Take(h))
        ReleaseString(s);
}

// A second handle to the same holder (one more reference).
inline uint32_t StringEntry_Share(uint32_t h)
{
    RefCountedString* s = StringEntry_Get(h);
    if (!s)
        return 0;
    ++s->refCount;
    return StringEntry_New(s);
}
