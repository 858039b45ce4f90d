// Growable arrays over memory-manager blocks: owned object pointers (cARRAY_CLASS), a
// pointer list that reuses free slots (cARRAY_CLASS_LIST), non-owning pointers
// (cARRAY_CLASS_NO_DELETE), plain records (cARRAY_STRUCTURE) and memory blocks (cARRAY_MEMORY).
// Growth goes through MemoryManager::Realloc; a failed allocation leaves the array as it was.
#pragma once

#include "core/memory/memory.h"

#include <cstring>
#include <type_traits>

namespace array_detail {

// Resizes an item block to n elements of elemSize bytes. Slots from oldLength up read zero,
// even when the block kept stale contents from an earlier shrink. Returns false (block
// unchanged) when memory runs out.
inline bool Resize(void** items, int oldLength, int n, size_t elemSize)
{
    void* block = MemoryManager::Realloc(*items, size_t(n) * elemSize, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    if (n > oldLength)
        std::memset(static_cast<char*>(block) + size_t(oldLength) * elemSize, 0,
                    size_t(n - oldLength) * elemSize);
    *items = block;
    return true;
}

inline void FreeItems(void** items)
{
    MemoryManager::Free(*items);
    *items = nullptr;
}

// The length change shared by the arrays, after any clearing of the elements: 0 or less frees
// the items; otherwise the block is resized (the length stays when memory runs out).
inline void SetLength(void** items, int* length, int n, size_t elemSize)
{
    if (n <= 0) {
        FreeItems(items);
        *length = 0;
    } else if (Resize(items, *length, n, elemSize)) {
        *length = n;
    }
}

} // namespace array_detail

// Array of owned object pointers: a slot holds NULL or an object the array deletes when it is
// cleared. An owner that deletes an element itself sets its slot to NULL first.
template <typename T>
struct cARRAY_CLASS
{
    int length = 0;
    T** items = nullptr;

    cARRAY_CLASS() = default;
    cARRAY_CLASS(const cARRAY_CLASS&) = delete;
    cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;
    ~cARRAY_CLASS() { SetLength(0); }

    void SetLength(int n)
    {
        if (n == length)
            return;
        if (n <= 0) {
            for (int i = 0; i < length; ++i) {
                T* element = items[i];
                items[i] = nullptr;
                delete element;
            }
        }
        array_detail::SetLength(reinterpret_cast<void**>(&items), &length, n, sizeof(T*));
    }

    T* Get(int i) const { return (i >= 0 && i < length) ? items[i] : nullptr; }
    T*& operator[](int i) { return items[i]; }
};

// Pointer list whose Add reuses the first NULL slot below count. Never deletes its elements.
template <typename T>
struct cARRAY_CLASS_LIST
{
    int capacity = 0;
    int count = 0;
    int growStep = 8;
    T** items = nullptr;

    cARRAY_CLASS_LIST() = default;
    cARRAY_CLASS_LIST(int slots, int step) : growStep(step) { Resize(slots); }
    cARRAY_CLASS_LIST(const cARRAY_CLASS_LIST&) = delete;
    cARRAY_CLASS_LIST& operator=(const cARRAY_CLASS_LIST&) = delete;
    ~cARRAY_CLASS_LIST() { array_detail::FreeItems(reinterpret_cast<void**>(&items)); }

    // Frees the items, empties the list, then allocates n zeroed slots.
    void Resize(int n)
    {
        array_detail::FreeItems(reinterpret_cast<void**>(&items));
        capacity = 0;
        count = 0;
        if (n > 0 && array_detail::Resize(reinterpret_cast<void**>(&items), 0, n, sizeof(T*)))
            capacity = n;
    }

    // Index of the slot that took the pointer, or -1 when the list could not grow. The first
    // empty slot below count is reused; an owner that knows every slot below `from` to be taken
    // passes it, so that the search starts there.
    int Add(T* p, int from = 0)
    {
        for (int i = from; i < count; ++i) {
            if (items[i] == nullptr) {
                items[i] = p;
                return i;
            }
        }
        if (count == capacity) {
            int grown = capacity + (growStep > 0 ? growStep : 8);
            if (!array_detail::Resize(reinterpret_cast<void**>(&items), capacity, grown, sizeof(T*)))
                return -1;
            capacity = grown;
        }
        items[count] = p;
        return count++;
    }

    T* Get(int i) const { return (i >= 0 && i < count) ? items[i] : nullptr; }
};

// Pointer array that never deletes its elements; appending grows the capacity by 6.
template <typename T>
struct cARRAY_CLASS_NO_DELETE
{
    int count = 0;
    int capacity = 0;
    T** items = nullptr;

    cARRAY_CLASS_NO_DELETE() = default;
    cARRAY_CLASS_NO_DELETE(const cARRAY_CLASS_NO_DELETE&) = delete;
    cARRAY_CLASS_NO_DELETE& operator=(const cARRAY_CLASS_NO_DELETE&) = delete;
    ~cARRAY_CLASS_NO_DELETE() { Clear(); }

    // Makes room for at least n slots without changing the count.
    void Reserve(int n)
    {
        if (n > capacity && array_detail::Resize(reinterpret_cast<void**>(&items), capacity, n, sizeof(T*)))
            capacity = n;
    }

    void Add(T* p)
    {
        if (count >= capacity)
            Reserve(count + 6);
        if (count < capacity)
            items[count++] = p;
    }

    void Clear()
    {
        array_detail::FreeItems(reinterpret_cast<void**>(&items));
        count = 0;
        capacity = 0;
    }
};

// Array of plain records, copied bytewise and never destroyed.
template <typename T>
struct cARRAY_STRUCTURE
{
    static_assert(std::is_trivially_copyable_v<T>, "records are copied bytewise");

    int length = 0;
    T* items = nullptr;

    cARRAY_STRUCTURE() = default;
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;
    ~cARRAY_STRUCTURE() { SetLength(0); }

    void SetLength(int n)
    {
        if (n != length)
            array_detail::SetLength(reinterpret_cast<void**>(&items), &length, n, sizeof(T));
    }

    T& operator[](int i) { return items[i]; }
};

// Array of memory blocks (such as names). An element may point into loaded game data; clearing
// frees only the elements that are the manager's own heap blocks.
template <typename T>
struct cARRAY_MEMORY
{
    int length = 0;
    T* items = nullptr;

    cARRAY_MEMORY() = default;
    cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
    cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;
    ~cARRAY_MEMORY() { SetLength(0); }

    void SetLength(int n)
    {
        if (n == length)
            return;
        if (n <= 0) {
            for (int i = 0; i < length; ++i) {
                if (MemoryManager::IsOwnBlock(items[i]))
                    MemoryManager::Free(const_cast<void*>(static_cast<const void*>(items[i])));
                items[i] = nullptr;
            }
        }
        array_detail::SetLength(reinterpret_cast<void**>(&items), &length, n, sizeof(T));
    }

    T& operator[](int i) { return items[i]; }
};
