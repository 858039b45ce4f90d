// The memory manager: the one allocator of the system. Blocks of up to 256 bytes and of
// exactly 16,384 bytes come from fixed-size cell pools; every other block comes from the heap
// with a 16-byte header in front of it. Every call carries the allocating source file and line.
#pragma once

#include <cstddef>
#include <cstdint>

class MemoryManager
{
public:
    // Switches the pools on (and makes the manager's mutex and the reserve the first time), ends
    // a refusal (RefuseAbove, the budget) and forgets a refusal a thread handed over. Called at
    // the start of every run; blocks allocated before the first call are header blocks.
    static void Init();

    // A block of at least size bytes, zero-filled when clear is set; NULL for size 0 or when
    // memory runs out.
    static void* Alloc(size_t size, const char* file, int line, bool clear);

    // The block to use from now on, holding the old contents: the same block when it already
    // holds size bytes (size 0 included), else a new zero-filled block with the old bytes
    // copied and the old block freed. NULL gives a new zero-filled block (NULL for size 0).
    // When the new block cannot be had, NULL is returned and the old block stays valid.
    static void* Realloc(void* p, size_t size, const char* file, int line, bool clear = true);
    static void* ReAlloc(void* p, size_t size, const char* file, int line, bool clear)
    {
        return Realloc(p, size, file, line, clear);
    }

    // Reallocates *pp and stores the result back (unchanged when the reallocation fails).
    static void* ReallocRef(void** pp, size_t size, const char* file, int line);
    template <class T>
    static T* ReallocRef(T** pp, size_t size, const char* file, int line)
    {
        return static_cast<T*>(ReallocRef(reinterpret_cast<void**>(pp), size, file, line));
    }

    // Checked forms, for a block the caller cannot go on without: the same answers, except that
    // a refused block (size 0 is not refused) never returns. On the thread marked as the main
    // one the out-of-memory hook ends the run; on any other thread std::bad_alloc is thrown,
    // which the entry of each of the runner's threads catches and hands to the main loop
    // (NoteThreadRefusal).
    static void* AllocOrEnd(size_t size, const char* file, int line, bool clear);
    static void* ReallocOrEnd(void* p, size_t size, const char* file, int line);
    template <class T>
    static T* ReallocRefOrEnd(T** pp, size_t size, const char* file, int line)
    {
        *pp = static_cast<T*>(ReallocOrEnd(*pp, size, file, line));
        return *pp;
    }

    // Ends the run when memory that must be had is refused: prints the fatal report and exits
    // with status 1. Installed by the run at start-up; it is called with the reserve already
    // released (ReleaseReserve).
    using OutOfMemoryHook = void (*)();
    static void SetOutOfMemoryHook(OutOfMemoryHook hook);
    // Frees the block kept back at start-up and lifts the test refusals, so that the report of
    // a refusal can still be made when nothing else can be had. Idempotent.
    static void ReleaseReserve();
    // Ends the run through the hook (after ReleaseReserve), or throws std::bad_alloc where no
    // hook is installed or the caller is not the main thread.
    [[noreturn]] static void OnRefused();

    // Marks the calling thread as one of the runner's own (the main one when `main` is set): only
    // these see the test refusals (outside a foreign scope, foreign_memory.h), and only the main
    // one ends the run itself on a refusal.
    static void MarkThread(bool main);
    // A runner thread that caught a refusal at its entry records it here; the main thread takes it
    // (TakeThreadRefusal answers true once) and ends the run.
    static void NoteThreadRefusal();
    static bool TakeThreadRefusal();
    // On the main thread: ends the run as OnRefused does when a runner thread handed a refusal
    // over, else nothing. Called wherever the main thread goes on for a while: each pass of the
    // main loop and of a modal dialog's wait, after start-up and at the end of a run.
    static void ActOnThreadRefusal();

    // Releases a block; NULL is ignored; a pointer the manager did not make goes to free().
    static void Free(void* p);

    // True for a live header block of the manager; false for NULL, pool cells and anything else.
    static bool IsOwnBlock(const void* p);

    // Bytes a block can hold: the cell size of a pool cell, the requested size of a header
    // block, 0 for anything else.
    static size_t GetSize(const void* p);

    // Bytes held by live header blocks (pool chunks included) and the number of those blocks.
    static int64_t GetTotalMemory();
    static int64_t GetBlockCount();

    // Prints "Total memory used = ..." on the release console.
    static void DumpMemory();

    // Hooks kept for callers; they have no effect on allocation.
    static void PushContext(const char* label);
    static void PopContext();
    static int GetContext();
    static void OnPoolGrow(size_t chunkBytes, size_t cellSize);
    static void DumpStats(int category, const char* title);
    static void NewFrame();
    // The number of NewFrame calls so far.
    static uint32_t Frame();
    static void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // For tests of what the system does when memory runs out: from now on every block of more
    // than `above` bytes is refused (Alloc and Realloc answer null, the throwing global
    // operators throw); 0 turns the refusal off. Pool chunks are never refused. Init takes a
    // size from the environment variable RUNNER_TEST_REFUSE_ABOVE when it is set, so that a
    // test can start the runner with it; that refusal starts when the run arms it
    // (ArmTestSwitches). Only the runner's own requests are refused: those of threads marked
    // with MarkThread, outside a foreign scope. Libraries share the global operators, on
    // threads of their own and inside the calls the runner makes into them.
    static void RefuseAbove(size_t above);
    // The other test refusal: every block, of any size, that would take the bytes the manager
    // holds for the runner (blocks made in a foreign scope left out) more than `budget` above
    // what it held at this call is refused (pool cells too); 0 turns it off. Init takes the
    // budget from RUNNER_TEST_REFUSE_AFTER; it is counted from ArmTestSwitches, as above, and
    // reaches the same requests.
    static void RefuseAfter(size_t budget);
    // Starts the refusals Init took from the environment: called once the game has loaded,
    // before its first room's create events. Later calls in the same run do nothing. The
    // switches that refuse one request and the count of requests (one_refusal.h) start here
    // too, and reach the same requests.
    static void ArmTestSwitches();

    // Records that a pool's free list is corrupt and stops the program.
    [[noreturn]] static void OnPoolCorrupt();
};

#define MEMORY_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEMORY_REALLOC(p, size) MemoryManager::Realloc((p), (size), __FILE__, __LINE__, true)
#define MEMORY_FREE(p) MemoryManager::Free(p)
#define MEMORY_ALLOC_OR_END(size) MemoryManager::AllocOrEnd((size), __FILE__, __LINE__, true)
#define MEMORY_REALLOC_OR_END(p, size) MemoryManager::ReallocOrEnd((p), (size), __FILE__, __LINE__)
