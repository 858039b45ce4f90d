// Memory manager: the size-class pools, header blocks, the chunk-range table and the global
// allocation operators. The operators live in this file on purpose: every program that
// allocates through the manager links this object, and with it the operators.
//
// With RUNNER_SYSTEM_ALLOC every block is a plain heap block (no pools, no headers) so that
// the sanitizers see each allocation; a side table keeps the sizes that the counters,
// GetSize, Realloc and IsOwnBlock need, and the global operators are left to the C++ library.
#include "core/memory/memory.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/system/console.h"
#include "core/memory/foreign_memory.h"
#include "core/memory/memory_bucket.h"
#include "core/memory/one_refusal.h"
#include "core/system/mutex.h"

#if RUNNER_SYSTEM_ALLOC
#include <unordered_map>
#endif

namespace {

// size + 16 must fit in 32 bits and differ from 0xFFFFFFFF: the largest block a caller can get,
// kept from the 32-bit layout so that a negative size read unsigned fails rather than succeeds.
constexpr size_t kMaxBlockSize = 0xFFFFFFEEu;

// The manager's lock lives on the system heap and is never destroyed: blocks are freed until
// the very end of the process.
CMutex* ManagerMutex()
{
    static CMutex* mutex = [] {
        void* memory = malloc(sizeof(CMutex));
        if (!memory)
            abort();
        return new (memory) CMutex("MemoryManagerMutex");
    }();
    return mutex;
}

struct Hold
{
    Hold() { ManagerMutex()->Lock(); }
    ~Hold() { ManagerMutex()->Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Counters of live header blocks (their requested sizes; pool chunks count as well). Constant
// initialised, so allocations made by other modules' static initialisers find them ready. The
// byte counters are written under the lock and read without it by the test refusal.
std::atomic<int64_t> g_bytes{0};
// Of g_bytes, the bytes of the blocks made in a foreign scope: the libraries' share, which the
// budget leaves out.
std::atomic<int64_t> g_foreignBytes{0};
int64_t g_blocks = 0;
bool g_poolsOn = false;
uint32_t g_frame = 0;
// Blocks above this size are refused (tests only); 0: none is.
std::atomic<size_t> g_refuseAbove{0};
// Blocks that would take the byte counter past base + budget are refused (tests only); 0: none is.
std::atomic<size_t> g_refuseBudget{0};
std::atomic<int64_t> g_refuseBase{0};
// The refusals the environment asks for, which start when the run arms them (main thread only).
size_t g_refuseWhenArmed = 0;
size_t g_budgetWhenArmed = 0;
bool g_oneWhenArmed = false;
// Whether the switches that refuse one request, or count them, are armed.
std::atomic<bool> g_oneOn{false};
// Whether any test switch is on: the one load a request pays while none is.
std::atomic<bool> g_switchesOn{false};

// The runner's own threads: only these see the test refusals; the main one ends the run itself.
enum class ThreadMark : uint8_t { Foreign, Worker, Main };
thread_local ThreadMark t_mark = ThreadMark::Foreign;

MemoryManager::OutOfMemoryHook g_outOfMemoryHook = nullptr;
std::atomic<bool> g_threadRefusal{false};

// Kept back from start-up so that the report of a refusal has room to be made.
constexpr size_t kReserveBytes = size_t(4) << 20;
void* g_reserve = nullptr;

// The bytes the budget counts: what the manager holds for the runner itself.
int64_t OwnBytes()
{
    return g_bytes.load(std::memory_order_relaxed) - g_foreignBytes.load(std::memory_order_relaxed);
}

void UpdateSwitchesOn()
{
    g_switchesOn.store(g_refuseAbove.load(std::memory_order_relaxed) != 0 ||
                           g_refuseBudget.load(std::memory_order_relaxed) != 0 ||
                           g_oneOn.load(std::memory_order_relaxed),
                       std::memory_order_relaxed);
}

__attribute__((noinline)) bool RefusedBySwitch(size_t size, const RequestSite& site)
{
    if (t_mark == ThreadMark::Foreign || InForeignMemoryScope())
        return false;
    // Counted first: every request of a marked thread is one of the sweep's.
    if (g_oneOn.load(std::memory_order_relaxed) && OneRefusal_Counts(site))
        return true;
    const size_t above = g_refuseAbove.load(std::memory_order_relaxed);
    const size_t budget = g_refuseBudget.load(std::memory_order_relaxed);
    if (above != 0 && size > above)
        return true;
    return budget != 0 &&
           OwnBytes() + int64_t(size) > g_refuseBase.load(std::memory_order_relaxed) + int64_t(budget);
}

inline bool Refused(size_t size, const RequestSite& site)
{
    return g_switchesOn.load(std::memory_order_relaxed) && RefusedBySwitch(size, site);
}

[[noreturn]] void ReallocOfForeignBlock()
{
    DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
    abort();
}

} // namespace

#if !RUNNER_SYSTEM_ALLOC

namespace {

// The 16 bytes before a header block: its size, then two marker words directly in front of
// the block (where a plain heap block has its allocator's size word, which never matches). The
// second marker tells a block made in a foreign scope from one of the runner's.
struct BlockHeader
{
    uint64_t size;
    uint32_t marker1;
    uint32_t marker2;
};
static_assert(sizeof(BlockHeader) == 16);
constexpr uint32_t kMarker1 = 0xDEADC0DEu;
constexpr uint32_t kMarker2 = 0xBAADB00Bu;
constexpr uint32_t kMarker2Foreign = 0xBAADF00Du;

constinit CBucket<8u, 131072u, true> g_pool8;
constinit CBucket<16u, 262144u, true> g_pool16;
constinit CBucket<32u, 262144u, true> g_pool32;
constinit CBucket<64u, 524288u, true> g_pool64;
constinit CBucket<128u, 524288u, true> g_pool128;
constinit CBucket<256u, 1048576u, true> g_pool256;
constinit CBucket<16384u, 262144u, true> g_pool16384;
bool g_poolsSetUp = false;

// Chunk-range table: (first byte, last byte) pairs of every manager pool chunk, sorted, on the
// system heap.
uintptr_t* g_ranges = nullptr;
int g_rangeCount = 0;
int g_rangeCapacity = 0;

const BlockHeader* HeaderOf(const void* p)
{
    return static_cast<const BlockHeader*>(p) - 1;
}

bool HasMarkers(const void* p)
{
    const BlockHeader* h = HeaderOf(p);
    return h->marker1 == kMarker1 && (h->marker2 == kMarker2 || h->marker2 == kMarker2Foreign);
}

// The system heap is thread-safe: only the counters need the lock.
void* HeaderAlloc(size_t size, bool clear, bool foreign = false)
{
    if (size > kMaxBlockSize)
        return nullptr;
    void* memory = clear ? calloc(1, size + sizeof(BlockHeader)) : malloc(size + sizeof(BlockHeader));
    auto* h = static_cast<BlockHeader*>(memory);
    if (!h)
        return nullptr;
    *h = BlockHeader{size, kMarker1, foreign ? kMarker2Foreign : kMarker2};
    Hold hold;
    g_bytes += int64_t(size);
    if (foreign)
        g_foreignBytes += int64_t(size);
    g_blocks++;
    return h + 1;
}

// Caller holds the lock; gives back the raw allocation for free() outside it.
void* HeaderRelease(void* p)
{
    auto* h = const_cast<BlockHeader*>(HeaderOf(p));
    g_bytes -= int64_t(h->size);
    if (h->marker2 == kMarker2Foreign)
        g_foreignBytes -= int64_t(h->size);
    g_blocks--;
    h->marker1 = h->marker2 = 0;
    return h;
}

void SetUpPools()
{
    g_ranges = static_cast<uintptr_t*>(malloc(16 * 2 * sizeof(uintptr_t)));
    g_rangeCapacity = g_ranges ? 16 : 0;
    g_rangeCount = 0;
    CBucketBase* pools[] = {&g_pool8, &g_pool16, &g_pool32, &g_pool64, &g_pool128, &g_pool256, &g_pool16384};
    for (CBucketBase* pool : pools) {
        pool->Reset();
        pool->m_freeCount = 0;
    }
    g_poolsSetUp = true;
}

bool AddRange(uintptr_t first, uintptr_t last)
{
    if (g_rangeCount + 1 >= g_rangeCapacity) {
        int capacity = g_rangeCapacity ? g_rangeCapacity * 3 / 2 : 16;
        void* grown = realloc(g_ranges, size_t(capacity) * 2 * sizeof(uintptr_t));
        if (!grown)
            return false;
        g_ranges = static_cast<uintptr_t*>(grown);
        g_rangeCapacity = capacity;
    }
    int at = 0;
    while (at < g_rangeCount && g_ranges[2 * at] <= first)
        ++at;
    memmove(g_ranges + 2 * (at + 1), g_ranges + 2 * at, size_t(g_rangeCount - at) * 2 * sizeof(uintptr_t));
    g_ranges[2 * at] = first;
    g_ranges[2 * at + 1] = last;
    g_rangeCount++;
    return true;
}

// The pool whose chunk holds p: the first table word not below p sits at an odd position
// exactly when p lies after a chunk's first byte and not after its last.
CBucketBase* FindPool(const void* p)
{
    const uintptr_t* begin = g_ranges;
    const uintptr_t* end = begin + 2 * g_rangeCount;
    const uintptr_t* it = std::lower_bound(begin, end, uintptr_t(p));
    if (it == end || ((it - begin) & 1) == 0)
        return nullptr;
    return reinterpret_cast<CBucketBase* const*>(it[-1])[1];
}

// A cell for size bytes (cellSize set to its class), or NULL when no pool serves the size.
// Caller holds the lock.
void* PoolAlloc(size_t size, size_t& cellSize)
{
    if (!g_poolsOn || (size > 256 && size != 16384))
        return nullptr;
    if (!g_poolsSetUp)
        SetUpPools();
    void* cell = nullptr;
    switch (size == 16384 ? 7 : std::max(0, int(std::bit_width(size - 1)) - 3)) {
    case 0: cell = g_pool8.AllocCell(false); break;
    case 1: cell = g_pool16.AllocCell(false); break;
    case 2: cell = g_pool32.AllocCell(false); break;
    case 3: cell = g_pool64.AllocCell(false); break;
    case 4: cell = g_pool128.AllocCell(false); break;
    case 5: cell = g_pool256.AllocCell(false); break;
    default: cell = g_pool16384.AllocCell(false); break;
    }
    if (cell)
        cellSize = size == 16384 ? 16384 : std::max<size_t>(8, std::bit_ceil(size));
    return cell;
}

} // namespace

bool CBucketBase::AddChunk(size_t cellSize, size_t chunkSize, bool managerPool)
{
    const size_t bytes = chunkSize + cellSize + 8;
    char* chunk;
    if (managerPool) {
        chunk = static_cast<char*>(HeaderAlloc(bytes, false));
        if (chunk && !AddRange(uintptr_t(chunk), uintptr_t(chunk) + bytes - 1)) {
            free(HeaderRelease(chunk));
            chunk = nullptr;
        }
    } else {
        // A header block, as Alloc gives for this size; the test refusal leaves pools alone.
        MemoryManager::OnPoolGrow(chunkSize, cellSize);
        chunk = static_cast<char*>(HeaderAlloc(bytes, false));
    }
    if (!chunk)
        return false;

    static_cast<void**>(static_cast<void*>(chunk))[0] = m_chunks;
    static_cast<CBucketBase**>(static_cast<void*>(chunk))[1] = this;
    memset(chunk + kChunkHeader, 'x', bytes - kChunkHeader);
    m_chunks = chunk;

    // Each cell links to the one below it, the lowest to the old head; the highest is the new
    // head, so cells go out from the top of the chunk down.
    const uintptr_t first = (uintptr_t(chunk) + kChunkHeader + cellSize) / cellSize * cellSize;
    const size_t count = chunkSize / cellSize - 1;
    void* head = m_freeList;
    for (size_t i = 0; i < count; ++i) {
        void* cell = reinterpret_cast<void*>(first + i * cellSize);
        *static_cast<void**>(cell) = head;
        head = cell;
    }
    m_freeList = head;
    m_freeCount += int32_t(count);
    return true;
}

#else // RUNNER_SYSTEM_ALLOC

namespace {

// A live block handed out by Alloc: its size, and whether it was made in a foreign scope.
struct SystemBlock
{
    size_t size;
    bool foreign;
};

// The live blocks; allocated by the C++ library's own operators, which this build does not
// replace.
std::unordered_map<void*, SystemBlock>& Blocks()
{
    static auto* blocks = new std::unordered_map<void*, SystemBlock>();
    return *blocks;
}

// Size of a live block, 0 when the manager did not make it. Caller holds the lock.
size_t BlockSize(const void* p)
{
    auto it = Blocks().find(const_cast<void*>(p));
    return it == Blocks().end() ? 0 : it->second.size;
}

// Enters a new block in the table and the counters, or takes one out (live = false). Caller
// holds the lock.
void Track(void* p, SystemBlock block, bool live)
{
    const int64_t sign = live ? 1 : -1;
    g_bytes += sign * int64_t(block.size);
    if (block.foreign)
        g_foreignBytes += sign * int64_t(block.size);
    g_blocks += sign;
    if (live)
        Blocks()[p] = block;
    else
        Blocks().erase(p);
}

} // namespace

bool CBucketBase::AddChunk(size_t, size_t, bool)
{
    return false;
}

#endif // RUNNER_SYSTEM_ALLOC

bool CBucketBase::OwnsCell(const void* cell, size_t chunkSize) const
{
    for (const char* chunk = static_cast<const char*>(m_chunks); chunk;
         chunk = *reinterpret_cast<const char* const*>(chunk)) {
        const char* first = chunk + kChunkHeader;
        if (cell >= first && cell < first + chunkSize)
            return true;
    }
    return false;
}

void CBucketBase::CheckFreeList(size_t chunkSize) const
{
    for (void* cell = m_freeList; cell; cell = *static_cast<void**>(cell)) {
        if (!OwnsCell(cell, chunkSize))
            MemoryManager::OnPoolCorrupt();
    }
}

void* CBucketBase::AllocSeparateCell(size_t cellSize, bool clear)
{
    void* cell = aligned_alloc(cellSize, cellSize);
    if (!cell)
        return nullptr;
    if (clear)
        memset(cell, 0, cellSize);
    ++m_inUse;
    return cell;
}

void CBucketBase::FreeSeparateCell(void* cell)
{
    free(cell);
    --m_inUse;
}

void MemoryManager::Init()
{
    {
        Hold hold;
        g_poolsOn = true;
    }
    if (!g_reserve)
        g_reserve = malloc(kReserveBytes);
    // A run starts unrefused: its start-up needs blocks of every size. A refusal a thread of
    // the run before handed over belongs to that run.
    RefuseAbove(0);
    RefuseAfter(0);
    g_threadRefusal.store(false);
    g_refuseWhenArmed = size_t(TestSwitch_Number("RUNNER_TEST_REFUSE_ABOVE"));
    g_budgetWhenArmed = size_t(TestSwitch_Number("RUNNER_TEST_REFUSE_AFTER"));
    g_oneOn.store(false, std::memory_order_relaxed);
    UpdateSwitchesOn();
    OneRefusal_Read();
    g_oneWhenArmed = true;
}

void MemoryManager::ArmTestSwitches()
{
    if (g_refuseWhenArmed) {
        RefuseAbove(g_refuseWhenArmed);
        g_refuseWhenArmed = 0;
    }
    if (g_budgetWhenArmed) {
        RefuseAfter(g_budgetWhenArmed);
        g_budgetWhenArmed = 0;
    }
    if (g_oneWhenArmed) {
        g_oneOn.store(OneRefusal_Arm(), std::memory_order_relaxed);
        g_oneWhenArmed = false;
        UpdateSwitchesOn();
    }
}

void MemoryManager::RefuseAbove(size_t above)
{
    g_refuseAbove.store(above, std::memory_order_relaxed);
    UpdateSwitchesOn();
}

void MemoryManager::RefuseAfter(size_t budget)
{
    g_refuseBase.store(OwnBytes(), std::memory_order_relaxed);
    // Far beyond any address space, and clear of overflow in the comparison.
    g_refuseBudget.store(std::min(budget, size_t(1) << 60), std::memory_order_relaxed);
    UpdateSwitchesOn();
}

void MemoryManager::SetOutOfMemoryHook(OutOfMemoryHook hook)
{
    g_outOfMemoryHook = hook;
}

void MemoryManager::ReleaseReserve()
{
    RefuseAbove(0);
    RefuseAfter(0);
    g_refuseWhenArmed = 0;
    g_budgetWhenArmed = 0;
    g_oneWhenArmed = false;
    g_oneOn.store(OneRefusal_Off(), std::memory_order_relaxed);
    UpdateSwitchesOn();
    Hold hold;
    free(g_reserve);
    g_reserve = nullptr;
}

void MemoryManager::OnRefused()
{
    if (t_mark == ThreadMark::Main && g_outOfMemoryHook) {
        ReleaseReserve();
        g_outOfMemoryHook();
        abort();
    }
    throw std::bad_alloc();
}

void MemoryManager::MarkThread(bool main)
{
    t_mark = main ? ThreadMark::Main : ThreadMark::Worker;
}

void MemoryManager::NoteThreadRefusal()
{
    g_threadRefusal.store(true);
}

bool MemoryManager::TakeThreadRefusal()
{
    return g_threadRefusal.exchange(false);
}

void MemoryManager::ActOnThreadRefusal()
{
    if (t_mark == ThreadMark::Main && TakeThreadRefusal())
        OnRefused();
}

void* MemoryManager::AllocOrEnd(size_t size, const char* file, int line, bool clear)
{
    void* p = Alloc(size, file, line, clear);
    if (!p && size != 0)
        OnRefused();
    return p;
}

void* MemoryManager::ReallocOrEnd(void* p, size_t size, const char* file, int line)
{
    void* grown = Realloc(p, size, file, line, true);
    if (!grown && size != 0)
        OnRefused();
    return grown;
}

namespace {

// Alloc, for a request from the given site.
void* AllocFrom(size_t size, bool clear, const RequestSite& site)
{
    if (size == 0 || size > kMaxBlockSize || Refused(size, site))
        return nullptr;
#if RUNNER_SYSTEM_ALLOC
    void* p = clear ? calloc(1, size) : malloc(size);
    if (p) {
        Hold hold;
        Track(p, SystemBlock{size, InForeignMemoryScope()}, true);
    }
    return p;
#else
    // A library's block stays out of the pools: their chunks count against the budget.
    const bool foreign = InForeignMemoryScope();
    size_t cellSize = 0;
    void* p = nullptr;
    if (!foreign) {
        Hold hold;
        p = PoolAlloc(size, cellSize);
    }
    if (!p)
        return HeaderAlloc(size, clear, foreign);
    if (clear)
        memset(p, 0, cellSize);
    return p;
#endif
}

} // namespace

void* MemoryManager::Alloc(size_t size, const char* file, int line, bool clear)
{
    return AllocFrom(size, clear, RequestSite{file, line, nullptr});
}

void MemoryManager::Free(void* p)
{
    if (!p)
        return;
#if RUNNER_SYSTEM_ALLOC
    {
        Hold hold;
        auto it = Blocks().find(p);
        if (it != Blocks().end())
            Track(p, it->second, false);
    }
    free(p);
#else
    void* raw = p;
    {
        Hold hold;
        if (CBucketBase* pool = FindPool(p)) {
            pool->FreeCell(p);
            return;
        }
        if (HasMarkers(p))
            raw = HeaderRelease(p);
    }
    // A block the manager did not make (from malloc in a library or the platform) goes back
    // to the system heap as it is.
    free(raw);
#endif
}

size_t MemoryManager::GetSize(const void* p)
{
    if (!p)
        return 0;
    Hold hold;
#if RUNNER_SYSTEM_ALLOC
    return BlockSize(p);
#else
    if (CBucketBase* pool = FindPool(p))
        return pool->GetCellSize();
    return HasMarkers(p) ? size_t(HeaderOf(p)->size) : 0;
#endif
}

bool MemoryManager::IsOwnBlock(const void* p)
{
    if (!p)
        return false;
    Hold hold;
#if RUNNER_SYSTEM_ALLOC
    return BlockSize(p) != 0;
#else
    return !FindPool(p) && HasMarkers(p);
#endif
}

// The new block is always zero-filled beyond the old contents: callers that grow tables and
// streams rely on reading zeros there.
void* MemoryManager::Realloc(void* p, size_t size, const char* file, int line, bool)
{
    if (!p)
        return Alloc(size, file, line, true);
    Hold hold;
    size_t current = GetSize(p);
    if (current == 0)
        ReallocOfForeignBlock();
    if (current >= size)
        return p;
#if RUNNER_SYSTEM_ALLOC
    if (size > kMaxBlockSize || Refused(size, RequestSite{file, line, nullptr}))
        return nullptr;
    void* grown = realloc(p, size);
    if (!grown)
        return nullptr;
    memset(static_cast<char*>(grown) + current, 0, size - current);
    Track(p, Blocks()[p], false);
    Track(grown, SystemBlock{size, InForeignMemoryScope()}, true);
    return grown;
#else
    void* grown = Alloc(size, file, line, true);
    if (!grown)
        return nullptr;
    memcpy(grown, p, current);
    Free(p);
    return grown;
#endif
}

void* MemoryManager::ReallocRef(void** pp, size_t size, const char* file, int line)
{
    void* p = Realloc(*pp, size, file, line, true);
    // A failed growth keeps the old block where the caller can still reach it.
    if (p)
        *pp = p;
    return p;
}

int64_t MemoryManager::GetTotalMemory()
{
    Hold hold;
    return g_bytes;
}

int64_t MemoryManager::GetBlockCount()
{
    Hold hold;
    return g_blocks;
}

void MemoryManager::DumpMemory()
{
    int64_t bytes = GetTotalMemory();
    ReleaseConsole->Output("Total memory used = %d(0x%08lx) bytes\n", int(bytes), (unsigned long)bytes);
}

void MemoryManager::PushContext(const char*) {}
void MemoryManager::PopContext() {}
int MemoryManager::GetContext() { return 0; }
void MemoryManager::OnPoolGrow(size_t, size_t) {}
void MemoryManager::DumpStats(int, const char*) {}
void MemoryManager::NewFrame()
{
    ++g_frame;
}
uint32_t MemoryManager::Frame() { return g_frame; }
void MemoryManager::LogEvent(const char*, ...) {}

void MemoryManager::OnPoolCorrupt()
{
    DebugConsole->Output("Memory pool free list is corrupt\n");
    abort();
}

#if !RUNNER_SYSTEM_ALLOC

// Global allocation operators. Every block is zero-filled. Size 0 gives a unique block; the
// throwing forms throw std::bad_alloc when memory runs out (after the new-handler, if any,
// could not help) and never return NULL; the nothrow forms return NULL instead.
namespace {

// The site of a request is the address the operator returns to: the code that asked, or the
// container function made for it.
void* AllocForNew(size_t size, const void* site)
{
    for (;;) {
        if (void* p = AllocFrom(size ? size : 1, true, RequestSite{nullptr, 0, site}))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocForNewNothrow(size_t size, const void* site) noexcept
{
    try {
        return AllocForNew(size, site);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(size_t size) { return AllocForNew(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return AllocForNew(size, __builtin_return_address(0)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return AllocForNewNothrow(size, __builtin_return_address(0));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return AllocForNewNothrow(size, __builtin_return_address(0));
}

void operator delete(void* p) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, size_t) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, size_t) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }

#endif
