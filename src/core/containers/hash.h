// Chained hash map keyed by int32 with a power-of-two bucket count. Each bucket is a doubly
// linked list of nodes in insertion order; duplicate keys are allowed and lookups find the
// first, so a map that may hold one key twice takes a node out by its (key, value) pair. The
// map deletes its values on removal and destruction unless OwnsValues is false.
#pragma once

#include "core/memory/memory.h"

#include <cstdint>

template <typename T, bool OwnsValues = true>
class Hash
{
public:
    struct Node
    {
        Node* prev;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket
    {
        Node* head;
        Node* tail;
    };

    // bucketCount must be a power of two.
    explicit Hash(int bucketCount)
    {
        m_buckets = static_cast<Bucket*>(MEMORY_ALLOC(sizeof(Bucket) * size_t(bucketCount)));
        m_mask = m_buckets ? bucketCount - 1 : -1;
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    ~Hash()
    {
        for (int b = m_mask; b >= 0; --b) {
            Node* node = m_buckets[b].head;
            while (node != nullptr) {
                Node* next = node->next;
                Release(node);
                node = next;
            }
        }
        MemoryManager::Free(m_buckets);
    }

    // Appends a node at the tail of the key's bucket; false when memory ran out.
    bool Insert(int32_t key, T* value)
    {
        if (m_buckets == nullptr)
            return false;
        Node* node = static_cast<Node*>(MEMORY_ALLOC(sizeof(Node)));
        if (node == nullptr)
            return false;
        node->key = key;
        node->value = value;
        Bucket& bucket = m_buckets[key & m_mask];
        node->prev = bucket.tail;
        node->next = nullptr;
        if (bucket.tail != nullptr)
            bucket.tail->next = node;
        else
            bucket.head = node;
        bucket.tail = node;
        ++m_count;
        return true;
    }

    T* Find(int32_t key) const
    {
        Node* node = FindNode(key);
        return node ? node->value : nullptr;
    }

    // Unlinks the first node with the key, releasing its value when the map owns values.
    void Delete(int32_t key)
    {
        if (Node* node = FindNode(key))
            Unlink(node);
    }

    // Unlinks the node that pairs the key with this value (another node with the key stays),
    // releasing the value when the map owns values; false when no node pairs them.
    bool Remove(int32_t key, const T* value)
    {
        if (m_buckets == nullptr)
            return false;
        for (Node* node = m_buckets[key & m_mask].head; node != nullptr; node = node->next) {
            if (node->key == key && node->value == value) {
                Unlink(node);
                return true;
            }
        }
        return false;
    }

    int Count() const { return m_count; }
    int BucketCount() const { return m_mask + 1; }
    // First node of bucket b; walk on with node->next. Iteration goes bucket by bucket.
    Node* First(int b) const { return m_buckets[b].head; }

private:
    Node* FindNode(int32_t key) const
    {
        if (m_buckets == nullptr)
            return nullptr;
        for (Node* node = m_buckets[key & m_mask].head; node != nullptr; node = node->next)
            if (node->key == key)
                return node;
        return nullptr;
    }

    void Unlink(Node* node)
    {
        Bucket& bucket = m_buckets[node->key & m_mask];
        (node->prev ? node->prev->next : bucket.head) = node->next;
        (node->next ? node->next->prev : bucket.tail) = node->prev;
        Release(node);
        --m_count;
    }

    static void Release(Node* node)
    {
        if constexpr (OwnsValues)
            delete node->value;
        MemoryManager::Free(node);
    }

    Bucket* m_buckets = nullptr;
    int32_t m_mask = -1;
    int32_t m_count = 0;
};
