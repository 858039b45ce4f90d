// TStringList: nodes and the owned text come from the memory manager.
#include "core/containers/string_list.h"

#include "core/memory/memory.h"

uint16_t* TStringList::AllocText(size_t units)
{
    // The old nodes go together with the old text, since their lines point into it.
    Clear();
    // At least one unit is requested, so an empty text also gets a buffer.
    m_text = static_cast<uint16_t*>(MEMORY_ALLOC((units > 0 ? units : 1) * sizeof(uint16_t)));
    return m_text;
}

bool TStringList::Add(uint16_t* line)
{
    // Allocated before any link changes, so a failure leaves the list intact.
    auto* node = static_cast<TStringListNode*>(MEMORY_ALLOC(sizeof(TStringListNode)));
    if (node == nullptr)
        return false;
    node->next = nullptr;
    node->line = line;
    (m_last ? m_last->next : m_first) = node;
    m_last = node;
    ++m_count;
    return true;
}

void TStringList::Clear()
{
    TStringListNode* node = m_first;
    while (node != nullptr) {
        TStringListNode* next = node->next;
        // Only the node is freed here; its line is part of m_text.
        MemoryManager::Free(node);
        node = next;
    }
    m_first = m_last = nullptr;
    m_count = 0;
    MemoryManager::Free(m_text);
    m_text = nullptr;
}
