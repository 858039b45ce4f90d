// Allocation entry points of the script value code (see script_memory.h).
#include "script/script_memory.h"

#include <cstring>

#include "core/memory/memory.h"

static const char kTag[] = "Files/Code/VM_Exec";

void* ScriptAlloc(size_t size, int line) { return MemoryManager::Alloc(size, kTag, line, true); }

void* ScriptRealloc(void* block, size_t oldSize, size_t newSize, int line) {
    void* grown = MemoryManager::Realloc(block, newSize, kTag, line, true);
    // A new block arrives zero-filled; a block that already had room may hold
    // old bytes past oldSize.
    if (grown == block && grown && newSize > oldSize)
        memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
    return grown;
}

void* ScriptGrow(void* block, size_t oldSize, size_t newSize, int line) {
    void* grown = MemoryManager::Alloc(newSize, kTag, line, false);
    if (!grown) return nullptr;
    if (block) memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
    MemoryManager::Free(block);
    return grown;
}

void ScriptFree(void* block) { MemoryManager::Free(block); }
