// LinkedList: an intrusive doubly linked list. The element type carries its own previous and
// next links (named by the template's member pointers); the list's release policy says what
// Clear does with the elements it still holds.
#pragma once

#include "core/memory/memory.h"

enum LinkedListRelease
{
    LINKED_LIST_KEEP = 0,            // leave the elements alone
    LINKED_LIST_DELETE = 1,          // destroy and delete each element
    LINKED_LIST_FREE = 2,            // give the memory back without destroying
    LINKED_LIST_DESTROY_AND_FREE = 3 // destroy, then give the memory back
};

template <typename T, T* T::*Prev = &T::m_pPrev, T* T::*Next = &T::m_pNext>
class LinkedList
{
public:
    explicit LinkedList(int releasePolicy = LINKED_LIST_DELETE) : m_policy(releasePolicy) {}
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;
    ~LinkedList() { Clear(); }

    // Links the element after the last one.
    void Add(T* element)
    {
        element->*Prev = m_last;
        element->*Next = nullptr;
        (m_last ? m_last->*Next : m_first) = element;
        m_last = element;
        ++m_count;
    }

    // Links the element before another element of the list (at the end when before is NULL).
    void InsertBefore(T* element, T* before)
    {
        if (before == nullptr) {
            Add(element);
            return;
        }
        element->*Next = before;
        element->*Prev = before->*Prev;
        (before->*Prev ? before->*Prev->*Next : m_first) = element;
        before->*Prev = element;
        ++m_count;
    }

    // Unlinks an element of this list from its neighbours and the ends.
    void Remove(T* element)
    {
        (element->*Prev ? element->*Prev->*Next : m_first) = element->*Next;
        (element->*Next ? element->*Next->*Prev : m_last) = element->*Prev;
        element->*Prev = nullptr;
        element->*Next = nullptr;
        --m_count;
    }

    // Releases every element by the release policy, from the first on, and empties the list.
    void Clear()
    {
        T* element = m_first;
        while (element != nullptr) {
            T* next = element->*Next;
            switch (m_policy) {
            case LINKED_LIST_DELETE: delete element; break;
            case LINKED_LIST_FREE: MemoryManager::Free(element); break;
            case LINKED_LIST_DESTROY_AND_FREE:
                element->~T();
                MemoryManager::Free(element);
                break;
            default: break;
            }
            element = next;
        }
        m_first = m_last = nullptr;
        m_count = 0;
    }

    T* First() const { return m_first; }
    T* Last() const { return m_last; }
    int Count() const { return m_count; }
    int ReleasePolicy() const { return m_policy; }
    void SetReleasePolicy(int policy) { m_policy = policy; }

private:
    T* m_first = nullptr;
    T* m_last = nullptr;
    int m_count = 0;
    int m_policy;
};
