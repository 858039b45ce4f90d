// The stack of pending records of a walk over nested game data that must not recurse (data of
// any depth would overflow the native stack): the first records sit inside the stack itself,
// so a shallow walk allocates nothing; a deeper one moves them to a memory-manager block that
// doubles when full. A push that cannot get memory says so and leaves the stack as it was.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/memory/memory.h"

template <typename T, size_t InlineCount = 16>
class WorkStack
{
    static_assert(std::is_trivially_copyable_v<T>, "records are moved bytewise");

public:
    WorkStack() = default;
    WorkStack(const WorkStack&) = delete;
    WorkStack& operator=(const WorkStack&) = delete;
    ~WorkStack()
    {
        if (items_ != inline_)
            MemoryManager::Free(items_);
    }

    // False when the stack is full and no larger block could be had.
    bool Push(const T& record)
    {
        if (count_ == capacity_ && !Grow())
            return false;
        items_[count_++] = record;
        return true;
    }
    void Pop() { --count_; }
    // The record pushed last; a push may move it.
    T& Top() { return items_[count_ - 1]; }
    T& operator[](size_t i) { return items_[i]; }
    bool Empty() const { return count_ == 0; }
    size_t Size() const { return count_; }

private:
    bool Grow()
    {
        const size_t capacity = capacity_ * 2;
        auto* block = static_cast<T*>(MemoryManager::Alloc(capacity * sizeof(T), __FILE__, __LINE__, false));
        if (block == nullptr)
            return false;
        std::memcpy(static_cast<void*>(block), items_, count_ * sizeof(T));
        if (items_ != inline_)
            MemoryManager::Free(items_);
        items_ = block;
        capacity_ = capacity;
        return true;
    }

    T inline_[InlineCount];
    T* items_ = inline_;
    size_t count_ = 0;
    size_t capacity_ = InlineCount;
};
