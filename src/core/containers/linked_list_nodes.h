// SLinkedList: a doubly linked list of items held in nodes of its own, appended at the tail.
// With OwnsItems the list deletes an item when it removes it. The nodes come from blocks the
// list keeps (growing with the list, given back when it is cleared), so that a walk over a
// long list reads a few pages of nodes instead of one scattered allocation per node.
#pragma once

#include "core/memory/memory.h"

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
        Node* node = NewNode();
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

    // Removes the last node (the one the latest Add appended); nothing when the list is empty.
    void RemoveLast()
    {
        Node* node = m_tail;
        if (node == nullptr)
            return;
        (node->prev ? node->prev->next : m_head) = nullptr;
        m_tail = node->prev;
        Release(node);
        --m_count;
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
        while (m_blocks != nullptr) {
            Block* next = m_blocks->next;
            MemoryManager::Free(m_blocks);
            m_blocks = next;
        }
        m_free = nullptr;
    }

    Node* First() const { return m_head; }
    Node* Last() const { return m_tail; }
    int Count() const { return m_count; }

private:
    // A block of nodes; its nodes follow it.
    struct Block {
        Block* next;
        int count;
    };
    static constexpr int kFirstBlock = 4;
    static constexpr int kLargestBlock = 256;

    // A node from the free ones; a new block (as large as the list, within bounds) when none is.
    Node* NewNode()
    {
        if (m_free == nullptr) {
            const int count = m_count < kFirstBlock ? kFirstBlock : (m_count > kLargestBlock ? kLargestBlock : m_count);
            Block* block = static_cast<Block*>(MEMORY_ALLOC(sizeof(Block) + sizeof(Node) * size_t(count)));
            if (block == nullptr)
                return nullptr;
            block->next = m_blocks;
            block->count = count;
            m_blocks = block;
            // Chained so that the nodes are handed out in address order.
            Node* nodes = reinterpret_cast<Node*>(block + 1);
            for (int i = count - 1; i >= 0; --i) {
                nodes[i].next = m_free;
                m_free = &nodes[i];
            }
        }
        Node* node = m_free;
        m_free = node->next;
        return node;
    }

    void Release(Node* node)
    {
        if constexpr (OwnsItems)
            delete node->item;
        node->item = nullptr;
        node->next = m_free;
        m_free = node;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
    Block* m_blocks = nullptr;
    Node* m_free = nullptr;
};
