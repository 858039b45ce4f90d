// The spans of the helpers' visits of a walk (see stamp_walk.h). Spans are opened in the order
// of the walk, and stamps only grow, so they lie in increasing order and a binary search finds
// the one that holds a stamp.
#include "core/containers/stamp_walk.h"

#include "core/memory/memory.h"

StampWalk::~StampWalk()
{
    MemoryManager::Free(m_spans);
}

bool StampWalk::InSpan(int64_t stamp) const
{
    int32_t low = 0, high = m_count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (m_spans[middle].hi < stamp)
            low = middle + 1;
        else
            high = middle;
    }
    return low < m_count && m_spans[low].lo < stamp;
}

bool StampWalk::BeginHelper(int64_t stamp)
{
    if (InSpan(stamp))
        return false;   // made while a helper was visited
    if (m_count == m_capacity) {
        const int32_t capacity = m_capacity > 0 ? m_capacity * 2 : 8;
        auto* grown = static_cast<Span*>(MEMORY_REALLOC(m_spans, sizeof(Span) * size_t(capacity)));
        if (grown == nullptr)
            return false;
        m_spans = grown;
        m_capacity = capacity;
    }
    // Whatever the helper's visit makes takes a stamp above lo.
    m_spans[m_count++] = Span{(*m_counter)++, 0};
    return true;
}

void StampWalk::EndHelper()
{
    // What is made from here on takes a stamp above hi.
    m_spans[m_count - 1].hi = (*m_counter)++;
}
