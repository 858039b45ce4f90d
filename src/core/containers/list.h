// Array list: a growable array of items (usually pointers) that doubles when full and keeps
// its block when cleared.
#pragma once

#include "core/memory/memory.h"

#include <cstring>
#include <type_traits>

template <typename T>
struct List
{
    static_assert(std::is_trivially_copyable_v<T>, "items are copied bytewise");

    T* items = nullptr;
    int capacity = 0;
    int count = 0;

    List() : items(static_cast<T*>(MEMORY_ALLOC(sizeof(T) * 32))), capacity(items ? 32 : 0) {}
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { MemoryManager::Free(items); }

    // False when the list was full and could not grow.
    bool Add(T item)
    {
        if (count == capacity) {
            int grown = capacity > 0 ? capacity * 2 : 32;
            void* block = MemoryManager::Realloc(items, sizeof(T) * size_t(grown), __FILE__, __LINE__);
            if (block == nullptr)
                return false;
            items = static_cast<T*>(block);
            capacity = grown;
        }
        items[count++] = item;
        return true;
    }

    void Clear() { count = 0; }
    T& operator[](int i) { return items[i]; }
};
