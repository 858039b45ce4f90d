// CBucket: a pool of fixed-size cells carved out of large chunks. The memory manager keeps
// seven of them for its size classes; other modules keep their own (property cells, stack
// chunks). A pool only grows: freed cells go back on its free list for the life of the process.
//
// Chunk layout: word 0 links the pool's chunks, word 1 points at the owning pool, the rest is
// filled with 'x'. A chunk is asked for as chunk size + cell size + 8 bytes and holds
// chunk size / cell size - 1 cells, each aligned to its own size. Cells are handed out from
// the highest address down.
//
// In the system-allocator build every cell is its own aligned heap block, so that the
// sanitizers see each one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CBucketBase
{
public:
    virtual void Reset() = 0;
    // Stops the program when a free cell lies outside every chunk of the pool.
    virtual void Check() = 0;
    virtual size_t GetCellSize() const = 0;
    // Takes a cell back; false (and nothing done) when a pool that checks finds that the cell
    // is not in one of its chunks.
    virtual bool FreeCell(void* cell) = 0;

    void* m_chunks = nullptr;  // chunk list head
    void* m_freeList = nullptr; // free-cell list head; a free cell's first word links the next
    int32_t m_inUse = 0;
    int32_t m_freeCount = 0;

    static constexpr size_t kChunkHeader = 2 * sizeof(void*);

protected:
    constexpr CBucketBase() = default;
    ~CBucketBase() = default;

    // Adds one chunk and threads its cells onto the free list; false when no memory.
    // A manager pool takes its chunk from the manager's header path and registers it in the
    // chunk-range table (the caller holds the manager's lock); any other pool announces the
    // growth and allocates the chunk like any block.
    bool AddChunk(size_t cellSize, size_t chunkSize, bool managerPool);
    bool OwnsCell(const void* cell, size_t chunkSize) const;
    void CheckFreeList(size_t chunkSize) const;
    void* AllocSeparateCell(size_t cellSize, bool clear);
    void FreeSeparateCell(void* cell);

    void PushFree(void* cell)
    {
        *static_cast<void**>(cell) = m_freeList;
        m_freeList = cell;
        ++m_freeCount;
        --m_inUse;
    }
};

// ManagerPool: true for the manager's own pools, whose caller has already found the pool of a
// cell; false for a pool that checks its chunks before taking a cell back.
template <uint32_t CellSize, uint32_t ChunkSize, bool ManagerPool>
class CBucket final : public CBucketBase
{
    static_assert(CellSize >= sizeof(void*) && (CellSize & (CellSize - 1)) == 0,
                  "cells are powers of two that hold a link");
    static_assert(ChunkSize / CellSize >= 2, "a chunk holds at least one cell");

public:
    constexpr CBucket() = default;

    // A cell (whole cell zeroed when clear is set), or NULL when no chunk could be added.
    void* AllocCell(bool clear)
    {
#if RUNNER_SYSTEM_ALLOC
        return AllocSeparateCell(CellSize, clear);
#else
        if (!m_freeList && !AddChunk(CellSize, ChunkSize, ManagerPool))
            return nullptr;
        void* cell = m_freeList;
        m_freeList = *static_cast<void**>(cell);
        ++m_inUse;
        --m_freeCount;
        if (clear)
            memset(cell, 0, CellSize);
        return cell;
#endif
    }

    void Reset() override
    {
        m_chunks = nullptr;
        m_freeList = nullptr;
        m_inUse = 0;
    }

    void Check() override { CheckFreeList(ChunkSize); }

    size_t GetCellSize() const override { return CellSize; }

    bool FreeCell(void* cell) override
    {
#if RUNNER_SYSTEM_ALLOC
        FreeSeparateCell(cell);
#else
        if (!ManagerPool && !OwnsCell(cell, ChunkSize))
            return false;
        PushFree(cell);
#endif
        return true;
    }
};
