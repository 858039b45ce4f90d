// Memory manager, first cut: every block is a header block on the system heap.
#include "core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Serves blocks from the system heap, each behind a 16-byte header that records its requested size
// and two marker words. Callers get the address just past the header; freeing, sizing and
// reallocating step back to it and use the size only when both markers match. Two counters,
// changed under one lock, total the live blocks and their requested bytes.
constexpr uint32_t kMarker1 = 0xDEADC0DEu;
constexpr uint32_t kMarker2 = 0xBAADB00Bu;

struct BlockHeader
{
    uint64_t size;
    uint32_t marker1;
    uint32_t marker2;
};
static_assert(sizeof(BlockHeader) == 16);

// Built on first use, so allocations made by static initialisers in other modules find it ready.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex m;
    return m;
}
int64_t g_bytes = 0;
int64_t g_blocks = 0;

BlockHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(BlockHeader));
}

} // namespace

void MemoryManager::Init() {}

void* MemoryManager::Alloc(size_t size, const char*, int, bool clear)
{
    // Without the upper limit the sum with the header would wrap: SIZE_MAX - 15 plus 16 gives 0.
    if (size == 0 || size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* h = static_cast<BlockHeader*>(malloc(size + sizeof(BlockHeader)));
    if (!h)
        return nullptr;
    h->size = size;
    h->marker1 = kMarker1;
    h->marker2 = kMarker2;
    {
        std::lock_guard g(Lock());
        g_bytes += int64_t(size);
        g_blocks++;
    }
    if (clear)
        memset(h + 1, 0, size);
    return h + 1;
}

void MemoryManager::Free(void* p)
{
    if (!p)
        return;
    if (!IsOwnBlock(p)) {
        free(p);
        return;
    }
    BlockHeader* h = HeaderOf(p);
    {
        std::lock_guard g(Lock());
        g_bytes -= int64_t(h->size);
        g_blocks--;
    }
    // Cleared so that leftover markers cannot match if the heap hands this memory out again
    // without a header.
    h->marker1 = h->marker2 = 0;
    free(h);
}

void* MemoryManager::Realloc(void* p, size_t size, const char* file, int line, bool)
{
    if (!p)
        return Alloc(size, file, line, true);
    size_t cur = GetSize(p);
    // Blocks never shrink: asking 40 bytes of a 100-byte block returns it unchanged, and its size
    // stays 100.
    if (cur >= size)
        return p;
    void* n = Alloc(size, file, line, true);
    if (!n)
        return nullptr;
    // Alloc zeroed the new block, so growing 100 bytes to 160 leaves the last 60 zero.
    memcpy(n, p, cur);
    Free(p);
    return n;
}

void* MemoryManager::ReallocRef(void** pp, size_t size, const char* file, int line)
{
    void* n = Realloc(*pp, size, file, line, true);
    // On a failed growth *pp keeps the old block, which is still allocated.
    if (n || size == 0)
        *pp = n;
    return n;
}

bool MemoryManager::IsOwnBlock(const void* p)
{
    if (!p)
        return false;
    // Reads the 16 bytes before p, so they must be readable.
    const BlockHeader* h = HeaderOf(p);
    return h->marker1 == kMarker1 && h->marker2 == kMarker2;
}

size_t MemoryManager::GetSize(const void* p)
{
    return IsOwnBlock(p) ? size_t(HeaderOf(p)->size) : 0;
}

int64_t MemoryManager::GetTotalMemory()
{
    std::lock_guard g(Lock());
    return g_bytes;
}

int64_t MemoryManager::GetBlockCount()
{
    std::lock_guard g(Lock());
    return g_blocks;
}

void MemoryManager::DumpMemory()
{
    int64_t n = GetTotalMemory();
    printf("Total memory used = %d(0x%08lx) bytes\n", int(n), (unsigned long)n);
}

void MemoryManager::PushContext(const char*) {}
void MemoryManager::PopContext() {}
int MemoryManager::GetContext() { return 0; }
void MemoryManager::OnPoolGrow(size_t, size_t) {}
void MemoryManager::DumpStats(int, const char*) {}
void MemoryManager::NewFrame() {}
void MemoryManager::LogEvent(const char*, ...) {}
void MemoryManager::OnPoolCorrupt() { abort(); }
