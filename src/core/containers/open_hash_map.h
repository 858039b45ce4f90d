// Open-addressing hash map with linear probing, Robin Hood displacement, backward-shift
// removal and doubling at a load of 0.6. Entries keep the key's 31-bit hash (0 marks an empty
// entry), which is compared before the key itself. Keys are int32 values, strings (hashed and
// compared by their bytes; the map stores the pointer, not a copy) or object addresses.
#pragma once

#include "core/memory/memory.h"

#include <cstdint>
#include <utility>

// MurmurHash3 (x86, 32-bit, seed 0) of a NUL-terminated text; callers clear bit 31.
uint32_t CalcStringHash(const char* text);
// Byte equality of two NUL-terminated texts.
bool CompareStringKeys(const char* a, const char* b);

namespace open_hash_detail {

inline uint32_t KeyHash(int32_t key) { return uint32_t(key) + 1u; }
inline uint32_t KeyHash(const char* key) { return CalcStringHash(key); }
inline uint32_t KeyHash(const void* key) { return uint32_t(intptr_t(key) >> 8) + 1u; }

inline bool KeyEqual(int32_t a, int32_t b) { return a == b; }
inline bool KeyEqual(const char* a, const char* b) { return a == b || CompareStringKeys(a, b); }
inline bool KeyEqual(const void* a, const void* b) { return a == b; }

} // namespace open_hash_detail

template <typename K, typename V>
class OpenHashMap
{
public:
    // The hash sits beside the key so that an int32 key and a pointer value fill 16 bytes.
    struct Entry
    {
        K key;
        uint32_t hash; // 31 bits; 0 = empty
        V value;
    };

    // Marks a map made without a table (see Make).
    struct Unmade {};

    // capacity must be a power of two.
    explicit OpenHashMap(int capacity = 8) { Allocate(capacity); }
    // A map without a table: it finds nothing and takes no insert until Make gives it one.
    explicit OpenHashMap(Unmade) {}
    OpenHashMap(const OpenHashMap&) = delete;
    OpenHashMap& operator=(const OpenHashMap&) = delete;
    ~OpenHashMap() { MemoryManager::Free(m_entries); }

    static uint32_t HashInt(uint32_t value) { return value; }

    // Adds the pair, or replaces the value of an equal key. False only when memory ran out.
    bool Insert(K key, V value)
    {
        if (m_count > m_threshold)
            Grow();
        if (m_count >= m_capacity)
            return false; // growth failed and no slot is left
        ++m_count;
        Place(key, value, HashOf(key));
        return true;
    }
    bool InsertIntKey(K key, V value) { return Insert(key, value); }

    // The stored value of the key, or NULL when the key is absent.
    V* Find(K key) const
    {
        int slot = FindSlot(key);
        return slot < 0 ? nullptr : &m_entries[slot].value;
    }

    // Removes the key when present; false when it was absent.
    bool Remove(K key)
    {
        int slot = FindSlot(key);
        if (slot < 0)
            return false;
        for (;;) {
            int next = (slot + 1) & m_mask;
            const Entry& e = m_entries[next];
            if (e.hash == 0 || Distance(next, e.hash) == 0)
                break;
            m_entries[slot] = e;
            slot = next;
        }
        m_entries[slot].hash = 0;
        --m_count;
        return true;
    }

    // Whether the map has a table (a failed allocation leaves it without one).
    bool Made() const { return m_entries != nullptr; }
    // Gives a map without a table an empty one of the capacity (a power of two); false when
    // memory ran out.
    bool Make(int capacity)
    {
        if (m_entries == nullptr)
            Allocate(capacity);
        return m_entries != nullptr;
    }
    // Frees the table, leaving the map without one; the values are the caller's to release.
    void Unmake()
    {
        MemoryManager::Free(m_entries);
        m_entries = nullptr;
        m_capacity = 0;
        m_mask = -1;
        m_count = 0;
        m_threshold = 0;
    }

    // Trades tables (and everything in them) with another map.
    void Swap(OpenHashMap& other)
    {
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_count, other.m_count);
        std::swap(m_mask, other.m_mask);
        std::swap(m_threshold, other.m_threshold);
        std::swap(m_entries, other.m_entries);
    }

    // Fresh empty entries of the current capacity.
    void Reset()
    {
        MemoryManager::Free(m_entries);
        Allocate(m_capacity);
    }

    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    int Threshold() const { return m_threshold; }
    // Entry i of the table (0 to capacity - 1); an entry with hash 0 is empty.
    const Entry& EntryAt(int i) const { return m_entries[i]; }

private:
    static uint32_t HashOf(K key)
    {
        uint32_t h = HashInt(open_hash_detail::KeyHash(key)) & 0x7FFFFFFFu;
        // A key whose hash is the empty marker is stored under 1, so that it is not lost; keys
        // are compared after the hash, so it cannot be taken for another key.
        return h != 0 ? h : 1u;
    }

    int Distance(int slot, uint32_t hash) const
    {
        return (m_capacity + slot - int(hash & uint32_t(m_mask))) & m_mask;
    }

    void Allocate(int capacity)
    {
        m_entries = static_cast<Entry*>(MEMORY_ALLOC(sizeof(Entry) * size_t(capacity)));
        m_capacity = m_entries ? capacity : 0;
        m_mask = m_capacity - 1;
        m_count = 0;
        m_threshold = int(float(m_capacity) * 0.6f);
    }

    int FindSlot(K key) const
    {
        if (m_capacity == 0)
            return -1;
        uint32_t h = HashOf(key);
        int slot = int(h & uint32_t(m_mask));
        for (int d = 0;; ++d) {
            const Entry& e = m_entries[slot];
            if (e.hash == 0)
                return -1;
            if (e.hash == h && open_hash_detail::KeyEqual(e.key, key))
                return slot;
            if (Distance(slot, e.hash) < d)
                return -1;
            slot = (slot + 1) & m_mask;
        }
    }

    // Robin Hood placement; the count has already been raised.
    void Place(K key, V value, uint32_t h)
    {
        Entry carried{key, h, value};
        bool original = true; // still carrying the caller's pair, not a displaced one
        int slot = int(h & uint32_t(m_mask));
        for (int d = 0; m_entries[slot].hash != 0; ++d) {
            Entry& e = m_entries[slot];
            int ed = Distance(slot, e.hash);
            if (ed < d) {
                Entry displaced = e;
                e = carried;
                carried = displaced;
                d = ed;
                original = false;
            } else if (original && ed == d && e.hash == carried.hash &&
                       open_hash_detail::KeyEqual(e.key, carried.key)) {
                e.key = carried.key;
                e.value = carried.value;
                --m_count;
                return;
            }
            slot = (slot + 1) & m_mask;
        }
        m_entries[slot] = carried;
    }

    void Grow()
    {
        Entry* old = m_entries;
        int oldCapacity = m_capacity;
        int oldCount = m_count;
        Allocate(oldCapacity * 2);
        if (m_entries == nullptr) { // out of memory: keep the old table
            m_entries = old;
            m_capacity = oldCapacity;
            m_mask = oldCapacity - 1;
            m_threshold = int(float(oldCapacity) * 0.6f);
            m_count = oldCount;
            return;
        }
        for (int i = 0; i < oldCapacity; ++i) {
            if (old[i].hash != 0) {
                ++m_count;
                Place(old[i].key, old[i].value, old[i].hash);
            }
        }
        MemoryManager::Free(old);
    }

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_mask = -1;
    int32_t m_threshold = 0;
    Entry* m_entries = nullptr;
};
