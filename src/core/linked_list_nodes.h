// SLinkedList: a doubly linked list of items held in nodes of its own, appended at the tail.
// With OwnsItems the list deletes an item when it removes it.
#pragma once

#include "core/memory.h"

template <typename T, bool OwnsItems = false>
class SLinkedList
{
public:
    struct Node
    {
        Node* next;
        Node* prev;
        T* item;
    };

    SLinkedList() = default;
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;
    ~SLinkedList() { Clear(); }

    // False when memory ran out.
    bool Add(T* item)
    {
        Node* node = static_cast<Node*>(MEMORY_ALLOC(sizeof(Node)));
        if (node == nullptr)
            return false;
        node->item = item;
        node->next = nullptr;
        node->prev = m_tail;
        (m_tail ? m_tail->next : m_head) = node;
        m_tail = node;
        ++m_count;
        return true;
    }

    // Removes the first node holding the item; false when no node holds it.
    bool Remove(T* item)
    {
        Node* node = m_head;
        while (node != nullptr && node->item != item)
            node = node->next;
        if (node == nullptr)
            return false;
        (node->prev ? node->prev->next : m_head) = node->next;
        (node->next ? node->next->prev : m_tail) = node->prev;
        Release(node);
        --m_count;
        return true;
    }

    void Clear()
    {
        Node* node = m_head;
        while (node != nullptr) {
            Node* next = node->next;
            Release(node);
            node = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
    }

    Node* First() const { return m_head; }
    Node* Last() const { return m_tail; }
    int Count() const { return m_count; }

private:
    static void Release(Node* node)
    {
        if constexpr (OwnsItems)
            delete node->item;
        MemoryManager::Free(node);
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};
