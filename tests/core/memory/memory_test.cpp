#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/memory/foreign_memory.h"
#include "core/memory/memory.h"
#include "core/memory/memory_bucket.h"
#include "core/system/thread.h"

namespace {

#if RUNNER_SYSTEM_ALLOC
constexpr bool kPools = false;
#else
constexpr bool kPools = true;
#endif

#define REQUIRE_POOLS()                                                                  \
    do {                                                                                 \
        if (!kPools)                                                                     \
            GTEST_SKIP() << "the system-allocator build has no pools";                   \
    } while (0)

// Runs before main, as the other modules' initialisers do: before Init every block is a
// header block, even an 8-byte one.
const bool g_smallBlockOwnBeforeInit = [] {
    void* p = MemoryManager::Alloc(8, __FILE__, __LINE__, true);
    bool own = MemoryManager::IsOwnBlock(p);
    MemoryManager::Free(p);
    return own;
}();

class MemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { MemoryManager::Init(); }
};

bool AllZero(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

TEST_F(MemoryTest, BlocksBeforeInitAreHeaderBlocks)
{
    EXPECT_TRUE(g_smallBlockOwnBeforeInit);
}

TEST_F(MemoryTest, SizeClassesAndHeaderBlocks)
{
    struct Case
    {
        size_t request;
        size_t cell; // 0: a header block
    };
    const Case cases[] = {{1, 8},     {8, 8},       {9, 16},       {16, 16},      {17, 32},
                          {64, 64},   {65, 128},    {256, 256},    {16384, 16384}, {257, 0},
                          {16383, 0}, {16385, 0},   {100000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        int64_t bytes = MemoryManager::GetTotalMemory();
        int64_t blocks = MemoryManager::GetBlockCount();
        void* p = MemoryManager::Alloc(c.request, __FILE__, __LINE__, true);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllZero(p, c.request));
        memset(p, 0xAB, c.request);
        if (kPools && c.cell) {
            EXPECT_EQ(MemoryManager::GetSize(p), c.cell);
            EXPECT_FALSE(MemoryManager::IsOwnBlock(p));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.cell, 0u);
        } else {
            EXPECT_EQ(MemoryManager::GetSize(p), c.request);
            EXPECT_TRUE(MemoryManager::IsOwnBlock(p));
            EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes + int64_t(c.request));
            EXPECT_EQ(MemoryManager::GetBlockCount(), blocks + 1);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        }
        MemoryManager::Free(p);
        if (!kPools || !c.cell) {
            EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes);
            EXPECT_EQ(MemoryManager::GetBlockCount(), blocks);
        }
    }
}

TEST_F(MemoryTest, RejectedSizesAndForeignPointers)
{
    EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
    // size + 16 must fit in 32 bits: a negative size read unsigned fails cleanly.
    EXPECT_EQ(MemoryManager::Alloc(0xFFFFFFEFu, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::Alloc(SIZE_MAX, __FILE__, __LINE__, false), nullptr);
    EXPECT_NE(MemoryManager::Alloc(1, __FILE__, __LINE__, false), nullptr);

    EXPECT_FALSE(MemoryManager::IsOwnBlock(nullptr));
    EXPECT_EQ(MemoryManager::GetSize(nullptr), 0u);
    MemoryManager::Free(nullptr);

    // A block made by malloc goes back to the system heap.
    void* foreign = malloc(100);
    EXPECT_FALSE(MemoryManager::IsOwnBlock(foreign));
    MemoryManager::Free(foreign);
}

TEST_F(MemoryTest, ReallocKeepsContentsAndZeroesGrowth)
{
    EXPECT_EQ(MemoryManager::Realloc(nullptr, 0, __FILE__, __LINE__), nullptr);
    auto* fresh = static_cast<uint8_t*>(MemoryManager::Realloc(nullptr, 40, __FILE__, __LINE__));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(AllZero(fresh, 40));
    MemoryManager::Free(fresh);

    // Within the block's size (or to 0) the same block comes back.
    for (size_t size : {20u, 300u}) {
        SCOPED_TRACE(size);
        void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, true);
        int64_t bytes = MemoryManager::GetTotalMemory();
        EXPECT_EQ(MemoryManager::Realloc(p, 0, __FILE__, __LINE__), p);
        EXPECT_EQ(MemoryManager::Realloc(p, size, __FILE__, __LINE__), p);
        EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes);
        MemoryManager::Free(p);
    }
    if (kPools) {
        void* p = MemoryManager::Alloc(20, __FILE__, __LINE__, true); // a 32-byte cell
        EXPECT_EQ(MemoryManager::Realloc(p, 30, __FILE__, __LINE__), p);
        MemoryManager::Free(p);
    }

    // Growth moves the bytes into a new block, zeros after them; across pool and header sizes.
    for (auto [from, to] : {std::pair<size_t, size_t>{20, 200}, {200, 5000}, {300, 70000}, {5000, 16384}}) {
        SCOPED_TRACE(from);
        auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(from, __FILE__, __LINE__, true));
        for (size_t i = 0; i < from; ++i)
            p[i] = uint8_t(i * 7 + 1);
        auto* q = static_cast<uint8_t*>(MemoryManager::Realloc(p, to, __FILE__, __LINE__));
        ASSERT_NE(q, nullptr);
        if (kPools) {
            EXPECT_NE(q, p);
        }
        for (size_t i = 0; i < from; ++i)
            ASSERT_EQ(q[i], uint8_t(i * 7 + 1)) << i;
        EXPECT_TRUE(AllZero(q + from, to - from));
        EXPECT_GE(MemoryManager::GetSize(q), to);
        MemoryManager::Free(q);
    }
}

TEST_F(MemoryTest, ReallocRefStoresTheNewBlock)
{
    char* p = nullptr;
    EXPECT_EQ(MemoryManager::ReallocRef(&p, 10, __FILE__, __LINE__), p);
    ASSERT_NE(p, nullptr);
    strcpy(p, "keep");
    char* before = p;
    MemoryManager::ReallocRef(&p, 1000, __FILE__, __LINE__);
    EXPECT_NE(p, before);
    EXPECT_STREQ(p, "keep");
    MemoryManager::Free(p);
}

TEST_F(MemoryTest, ReallocOfAForeignBlockStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char notAHeapBlock[64];
    EXPECT_DEATH(MemoryManager::Realloc(notAHeapBlock + 32, 100, __FILE__, __LINE__), "");
}

TEST_F(MemoryTest, GlobalOperatorsNeverReturnNullForThrowingForms)
{
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    void* c = ::operator new[](0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    ::operator delete(a);
    ::operator delete(b);
    ::operator delete[](c);

    void* z = ::operator new(0, std::nothrow);
    EXPECT_NE(z, nullptr);
    ::operator delete(z, std::nothrow);

    if (kPools) {
        // Our operators hand out zero-filled memory even where a freed block is reused, and
        // report exhaustion by exception (throwing forms) or NULL (nothrow forms). The C++
        // library's own operators in the sanitizer build behave differently on both counts.
        for (size_t size : {24u, 1000u}) {
            auto* p = static_cast<uint8_t*>(::operator new(size));
            memset(p, 0xCD, size);
            ::operator delete(p);
            p = static_cast<uint8_t*>(::operator new(size));
            EXPECT_TRUE(AllZero(p, size));
            ::operator delete(p);
        }
        const size_t huge = size_t(1) << 40;
        EXPECT_THROW((void)::operator new(huge), std::bad_alloc);
        EXPECT_THROW((void)::operator new[](huge), std::bad_alloc);
        EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
        EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
    }
}

// A local pool grows deterministically: one chunk of chunk + cell + 8 bytes (a header block)
// per (chunk / cell - 1) cells, each aligned to its size, handed out from the top down.
template <uint32_t Cell, uint32_t Chunk>
void CheckPoolGrowth(int64_t chunkBytes, int cellsPerChunk)
{
    SCOPED_TRACE(Cell);
    CBucket<Cell, Chunk, false> pool;
    EXPECT_EQ(pool.GetCellSize(), Cell);
    std::vector<void*> cells;
    cells.reserve(size_t(cellsPerChunk) + 1);
    const int64_t base = MemoryManager::GetTotalMemory();
    for (int i = 0; i < cellsPerChunk; ++i) {
        void* cell = pool.AllocCell(true);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(cell) % Cell, 0u);
        if (i > 0) {
            ASSERT_LT(cell, cells.back());
        }
        cells.push_back(cell);
    }
    EXPECT_EQ(MemoryManager::GetTotalMemory(), base + chunkBytes);
    EXPECT_EQ(pool.m_inUse, cellsPerChunk);
    EXPECT_EQ(pool.m_freeCount, 0);
    cells.push_back(pool.AllocCell(true));
    EXPECT_EQ(MemoryManager::GetTotalMemory(), base + 2 * chunkBytes);
    EXPECT_TRUE(AllZero(cells.back(), Cell));

    void* outside[2] = {};
    EXPECT_FALSE(pool.FreeCell(outside));
    for (void* cell : cells)
        EXPECT_TRUE(pool.FreeCell(cell));
    EXPECT_EQ(pool.m_inUse, 0);
    pool.Check();
    // Freed cells stay in the pool; its chunks are never released.
    EXPECT_EQ(MemoryManager::GetTotalMemory(), base + 2 * chunkBytes);
}

TEST_F(MemoryTest, PoolChunksAndCells)
{
    REQUIRE_POOLS();
    CheckPoolGrowth<16u, 262144u>(262168, 16383);
    CheckPoolGrowth<16384u, 262144u>(278536, 15);
    CheckPoolGrowth<32768u, 1048576u>(1081352, 31);
    CheckPoolGrowth<16u, 1048576u>(1048600, 65535);
}

// In both builds a pool hands out whole cells aligned to their size (interpreter stacks rely
// on it) and counts the cells in use.
TEST_F(MemoryTest, PoolCellsAreAlignedAndCounted)
{
    CBucket<32768u, 1048576u, false> pool;
    std::vector<void*> cells;
    for (int i = 0; i < 40; ++i) {
        void* cell = pool.AllocCell(i & 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cell) % 32768, 0u);
        memset(cell, i, 32768);
        cells.push_back(cell);
    }
    EXPECT_EQ(pool.m_inUse, 40);
    for (void* cell : cells)
        EXPECT_TRUE(pool.FreeCell(cell));
    EXPECT_EQ(pool.m_inUse, 0);
}

TEST_F(MemoryTest, ManagerPoolAddsOneChunkPerClass)
{
    REQUIRE_POOLS();
    // Take 16-byte cells until the pool has to add a chunk; from then on its size is known.
    std::vector<void*> cells;
    cells.reserve(200000);
    int64_t bytes = MemoryManager::GetTotalMemory();
    while (MemoryManager::GetTotalMemory() == bytes) {
        cells.push_back(MemoryManager::Alloc(16, __FILE__, __LINE__, false));
        ASSERT_LT(cells.size(), 200000u);
    }
    EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes + 262168);
    bytes = MemoryManager::GetTotalMemory();
    for (int i = 0; i < 16382; ++i)
        cells.push_back(MemoryManager::Alloc(16, __FILE__, __LINE__, false));
    EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes);
    cells.push_back(MemoryManager::Alloc(16, __FILE__, __LINE__, false));
    EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes + 262168);
    for (void* cell : cells)
        MemoryManager::Free(cell);
    EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes + 262168);
}

TEST_F(MemoryTest, CorruptFreeListStopsTheProgram)
{
    REQUIRE_POOLS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CBucket<16u, 262144u, false> pool;
    alignas(16) static void* stray[2] = {nullptr, nullptr};
    pool.m_freeList = stray;
    EXPECT_DEATH(pool.Check(), "");
}

// Each hammering thread keeps a window of live blocks of mixed sizes, fills every block with a
// pattern of its own and checks it before freeing or growing, so overlapping blocks show up.
struct HammerState
{
    uint32_t seed;
    std::atomic<int>* failures;
};

const size_t kHammerSizes[] = {1, 8, 13, 16, 31, 64, 100, 128, 200, 256, 257, 1000, 16383, 16384, 16385, 40000};

void Fill(void* p, size_t size, uint8_t tag)
{
    memset(p, tag, size);
}

bool Holds(const void* p, size_t size, uint8_t tag)
{
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < size; ++i)
        if (b[i] != tag)
            return false;
    return true;
}

int Hammer(CThread* thread)
{
    auto* state = static_cast<HammerState*>(thread->GetUserData());
    std::mt19937 rng(state->seed);
    constexpr int kWindow = 48;
    void* blocks[kWindow] = {};
    size_t sizes[kWindow] = {};
    uint8_t tags[kWindow] = {};
    for (int step = 0; step < 40000; ++step) {
        int slot = int(rng() % kWindow);
        if (blocks[slot] && !Holds(blocks[slot], sizes[slot], tags[slot]))
            state->failures->fetch_add(1);
        uint32_t action = rng() % 4;
        if (blocks[slot] && action == 0) {
            size_t grown = kHammerSizes[rng() % std::size(kHammerSizes)];
            void* p = MemoryManager::Realloc(blocks[slot], grown, __FILE__, __LINE__);
            if (!p || !Holds(p, std::min(grown, sizes[slot]), tags[slot]))
                state->failures->fetch_add(1);
            blocks[slot] = p;
            sizes[slot] = std::min(grown, sizes[slot]);
        } else {
            MemoryManager::Free(blocks[slot]);
            sizes[slot] = kHammerSizes[rng() % std::size(kHammerSizes)];
            tags[slot] = uint8_t(rng());
            blocks[slot] = MemoryManager::Alloc(sizes[slot], __FILE__, __LINE__, rng() & 1);
            if (!blocks[slot])
                state->failures->fetch_add(1);
            else
                Fill(blocks[slot], sizes[slot], tags[slot]);
        }
    }
    for (int slot = 0; slot < kWindow; ++slot) {
        if (blocks[slot] && !Holds(blocks[slot], sizes[slot], tags[slot]))
            state->failures->fetch_add(1);
        MemoryManager::Free(blocks[slot]);
    }
    return 0;
}

TEST_F(MemoryTest, FourThreadsLeaveTheCountersAtTheirBaseline)
{
    constexpr int kThreads = 4;
    // Fill every pool's free list beforehand, so that no chunk is added while the threads run
    // (chunks stay for good and would move the counters).
    {
        std::vector<void*> warm;
        warm.reserve(std::size(kHammerSizes) * kThreads * 48);
        for (size_t size : kHammerSizes)
            for (int i = 0; i < kThreads * 48; ++i)
                warm.push_back(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        for (void* p : warm)
            MemoryManager::Free(p);
    }
    std::atomic<int> failures{0};
    HammerState states[kThreads];
    CThread* threads[kThreads];
    for (int i = 0; i < kThreads; ++i) {
        states[i] = {uint32_t(1234 + i), &failures};
        threads[i] = new CThread();
    }
    const int64_t bytes = MemoryManager::GetTotalMemory();
    const int64_t blocks = MemoryManager::GetBlockCount();
    for (int i = 0; i < kThreads; ++i)
        ASSERT_EQ(threads[i]->Start(&Hammer, &states[i]), 1);
    for (CThread* thread : threads)
        thread->Join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes);
    EXPECT_EQ(MemoryManager::GetBlockCount(), blocks);
    for (CThread* thread : threads)
        delete thread;
}

// What one of the runner's threads meets under the test refusals (the budget, then the size).
struct RefusalProbe {
    void* withinBudget = nullptr;
    bool smallPastBudget = false;   // an 8-byte block refused once the budget is spent
    bool largeAboveSize = false;    // refused by the size switch
    bool reachedEnd = false;        // past the checked block that was refused
};

int ProbeRefusals(CThread* thread)
{
    auto* probe = static_cast<RefusalProbe*>(thread->GetUserData());
    MemoryManager::RefuseAfter(4096);
    probe->withinBudget = MemoryManager::Alloc(4090, __FILE__, __LINE__, false);
    probe->smallPastBudget = MemoryManager::Alloc(8, __FILE__, __LINE__, false) == nullptr;
    MemoryManager::RefuseAfter(0);
    MemoryManager::RefuseAbove(1000);
    probe->largeAboveSize = MemoryManager::Alloc(1001, __FILE__, __LINE__, false) == nullptr;
    // A checked block that is refused ends the thread; its entry hands the refusal on.
    MemoryManager::AllocOrEnd(2000, __FILE__, __LINE__, false);
    probe->reachedEnd = true;
    return 0;
}

TEST_F(MemoryTest, TestRefusalsReachTheRunnersThreadsAndTheirEntryHandsThemOn)
{
    ASSERT_FALSE(MemoryManager::TakeThreadRefusal());
    RefusalProbe probe;
    CThread thread;
    ASSERT_EQ(thread.Start(&ProbeRefusals, &probe), 1);
    thread.Join();
    // The threads of libraries (here the test's own) are never refused.
    void* foreign = MemoryManager::Alloc(5000, __FILE__, __LINE__, false);
    MemoryManager::RefuseAbove(0);
    EXPECT_NE(probe.withinBudget, nullptr);
    EXPECT_TRUE(probe.smallPastBudget);
    EXPECT_TRUE(probe.largeAboveSize);
    EXPECT_FALSE(probe.reachedEnd);
    EXPECT_NE(foreign, nullptr);
    EXPECT_TRUE(MemoryManager::TakeThreadRefusal());
    EXPECT_FALSE(MemoryManager::TakeThreadRefusal());
    MemoryManager::Free(probe.withinBudget);
    MemoryManager::Free(foreign);

    // Size 0 is no refusal; on a thread that is none of the runner's, a refusal throws.
    EXPECT_EQ(MemoryManager::AllocOrEnd(0, __FILE__, __LINE__, true), nullptr);
    EXPECT_THROW(MemoryManager::AllocOrEnd(size_t(1) << 40, __FILE__, __LINE__, true), std::bad_alloc);
    void* kept = MemoryManager::Alloc(16, __FILE__, __LINE__, true);
    EXPECT_THROW(MemoryManager::ReallocOrEnd(kept, size_t(1) << 40, __FILE__, __LINE__), std::bad_alloc);
    MemoryManager::Free(kept);
}

// What one of the runner's threads meets inside and around foreign scopes, under both refusals.
struct ForeignProbe {
    bool libraryBlocksMade = false;   // large and small blocks, operator new's too, nested scopes
    bool smallBlockOutsidePools = false;
    bool budgetLeftForTheRunner = false;   // the library's bytes were not counted
    bool refusedAfterInnerScope = true;    // still foreign while the outer scope is open
    bool refusedAfterOuterScope = false;
    int64_t bytesHeldInScope = 0;          // the total still counts the library's blocks
};

int ProbeForeignScopes(CThread* thread)
{
    auto* probe = static_cast<ForeignProbe*>(thread->GetUserData());
    MemoryManager::RefuseAbove(1000);
    MemoryManager::RefuseAfter(4096);
    const int64_t before = MemoryManager::GetTotalMemory();
    void* large = nullptr;
    void* small = nullptr;
    char* array = nullptr;
    {
        ForeignMemoryScope outer;
        large = MemoryManager::Alloc(200000, __FILE__, __LINE__, false);
        {
            ForeignMemoryScope inner;
            small = MemoryManager::Alloc(8, __FILE__, __LINE__, false);
            try {
                array = new char[100000];
            } catch (const std::bad_alloc&) {
                array = nullptr;
            }
        }
        void* still = MemoryManager::Alloc(5000, __FILE__, __LINE__, false);
        probe->refusedAfterInnerScope = still == nullptr;
        MemoryManager::Free(still);
        probe->bytesHeldInScope = MemoryManager::GetTotalMemory() - before;
    }
    probe->libraryBlocksMade = large && small && array;
    probe->smallBlockOutsidePools = !kPools || MemoryManager::IsOwnBlock(small);
    MemoryManager::RefuseAbove(0);
    void* own = MemoryManager::Alloc(4000, __FILE__, __LINE__, false);
    probe->budgetLeftForTheRunner = own != nullptr;
    MemoryManager::RefuseAbove(1000);
    probe->refusedAfterOuterScope = MemoryManager::Alloc(1001, __FILE__, __LINE__, false) == nullptr;
    MemoryManager::RefuseAbove(0);
    MemoryManager::RefuseAfter(0);
    MemoryManager::Free(own);
    MemoryManager::Free(large);
    MemoryManager::Free(small);
    delete[] array;
    return 0;
}

TEST_F(MemoryTest, AForeignScopeIsNeitherRefusedNorCountedAndNests)
{
    // A first probe makes the pool chunks a thread's start and the runner's own small blocks
    // need; the pools keep them, so only the second probe shows what the scopes leave held.
    {
        ForeignProbe first;
        CThread warm;
        ASSERT_EQ(warm.Start(&ProbeForeignScopes, &first), 1);
        warm.Join();
    }
    const int64_t bytes = MemoryManager::GetTotalMemory();
    ForeignProbe probe;
    CThread thread;
    ASSERT_EQ(thread.Start(&ProbeForeignScopes, &probe), 1);
    thread.Join();
    EXPECT_TRUE(probe.libraryBlocksMade);
    EXPECT_TRUE(probe.smallBlockOutsidePools);
    EXPECT_TRUE(probe.budgetLeftForTheRunner);
    EXPECT_FALSE(probe.refusedAfterInnerScope);
    EXPECT_TRUE(probe.refusedAfterOuterScope);
    EXPECT_GE(probe.bytesHeldInScope, 200000);
    EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes);
    EXPECT_FALSE(MemoryManager::TakeThreadRefusal());
}

// The switches of the environment wait for the run to arm them (not a frame), once a run.
int ProbeArming(CThread* thread)
{
    auto* refused = static_cast<std::vector<bool>*>(thread->GetUserData());
    auto tryBlock = [&] {
        void* p = MemoryManager::Alloc(2000, __FILE__, __LINE__, false);
        refused->push_back(p == nullptr);
        MemoryManager::Free(p);
    };
    tryBlock();
    MemoryManager::NewFrame();
    tryBlock();
    MemoryManager::ArmTestSwitches();
    tryBlock();
    MemoryManager::RefuseAbove(0);
    MemoryManager::ArmTestSwitches();
    tryBlock();
    return 0;
}

TEST_F(MemoryTest, TheEnvironmentsSwitchesStartWhenArmed)
{
    setenv("RUNNER_TEST_REFUSE_ABOVE", "1000", 1);
    MemoryManager::Init();
    unsetenv("RUNNER_TEST_REFUSE_ABOVE");
    std::vector<bool> refused;
    refused.reserve(8);
    CThread thread;
    ASSERT_EQ(thread.Start(&ProbeArming, &refused), 1);
    thread.Join();
    EXPECT_EQ(refused, (std::vector<bool>{false, false, true, false}));
    MemoryManager::Init();
}

// The switches that refuse one request, each in a process of its own (they are read from the
// environment): the Nth request since arming, counted also across a request of new and not
// inside a foreign scope; the first request from the Kth distinct site (a file and line, or the
// code new returns to); and the count printed at exit.
std::string OneRefusalPattern(const char* name, const char* value)
{
    setenv(name, value, 1);
    MemoryManager::Init();
    MemoryManager::MarkThread(false);
    MemoryManager::ArmTestSwitches();
    std::string pattern;
    auto note = [&](void* p) {
        pattern += p ? 'o' : 'x';
        MemoryManager::Free(p);
    };
    for (int i = 0; i < 2; ++i) {
        note(MemoryManager::Alloc(16, "a.cpp", 1, false));
        {
            ForeignMemoryScope scope;
            note(MemoryManager::Alloc(16, "a.cpp", 9, false));
        }
        note(MemoryManager::Alloc(300, "b.cpp", 1, false));
        char* made = new (std::nothrow) char[20];
        pattern += made ? 'o' : 'x';
        delete[] made;   // new's own release: the sanitizer build's new is the C++ library's
        note(MemoryManager::Alloc(16, "a.cpp", 2, false));
    }
    return pattern;
}

TEST_F(MemoryTest, TheOneRequestSwitchesRefuseExactlyOneRequest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        const char* value;
        const char* pattern;
    };
    // Each row's requests in the probe's order: a.cpp:1, a.cpp:9 in a foreign scope, b.cpp:1,
    // new, a.cpp:2, twice. The sanitizer build leaves new to the C++ library: never counted.
#if !RUNNER_SYSTEM_ALLOC
    const std::vector<Row> rows = {
        {"RUNNER_TEST_REFUSE_NTH", "1", "xoooo ooooo"},
        {"RUNNER_TEST_REFUSE_NTH", "3", "oooxo ooooo"},
        {"RUNNER_TEST_REFUSE_NTH", "8", "ooooo oooox"},
        {"RUNNER_TEST_REFUSE_NTH", "9", "ooooo ooooo"},
        {"RUNNER_TEST_REFUSE_SITE", "2", "ooxoo ooooo"},
        {"RUNNER_TEST_REFUSE_SITE", "3", "oooxo ooooo"},
        {"RUNNER_TEST_REFUSE_SITE", "4", "oooox ooooo"},
        {"RUNNER_TEST_REFUSE_SITE", "5", "ooooo ooooo"},
        {"RUNNER_TEST_REFUSE_SITE", "-1", "ooooo ooooo"},
    };
    const char* count = "Memory requests counted: 8 from 4 call sites";
#else
    const std::vector<Row> rows = {
        {"RUNNER_TEST_REFUSE_NTH", "1", "xoooo ooooo"},
        {"RUNNER_TEST_REFUSE_NTH", "3", "oooox ooooo"},
        {"RUNNER_TEST_REFUSE_NTH", "6", "ooooo oooox"},
        {"RUNNER_TEST_REFUSE_NTH", "7", "ooooo ooooo"},
        {"RUNNER_TEST_REFUSE_SITE", "2", "ooxoo ooooo"},
        {"RUNNER_TEST_REFUSE_SITE", "3", "oooox ooooo"},
        {"RUNNER_TEST_REFUSE_SITE", "4", "ooooo ooooo"},
        {"RUNNER_TEST_REFUSE_SITE", "-1", "ooooo ooooo"},
    };
    const char* count = "Memory requests counted: 6 from 3 call sites";
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + "=" + row.value);
        std::string expected = row.pattern;
        expected.erase(expected.find(' '), 1);
        EXPECT_EXIT(
            {
                std::fprintf(stderr, "[%s]\n", OneRefusalPattern(row.name, row.value).c_str());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "\\[" + expected + "\\]");
    }
    EXPECT_EXIT(
        {
            OneRefusalPattern("RUNNER_TEST_COUNT_REQUESTS", "1");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), count);
}

// A refusal a thread handed over belongs to its run: Init forgets it. Elsewhere than on the
// main thread acting on it does nothing.
TEST_F(MemoryTest, AThreadsRefusalIsForgottenByInitAndActedOnByTheMainThreadOnly)
{
    MemoryManager::NoteThreadRefusal();
    MemoryManager::Init();
    EXPECT_FALSE(MemoryManager::TakeThreadRefusal());
    MemoryManager::NoteThreadRefusal();
    MemoryManager::ActOnThreadRefusal();   // this thread is none of the runner's
    EXPECT_TRUE(MemoryManager::TakeThreadRefusal());

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MemoryManager::MarkThread(true);
            MemoryManager::SetOutOfMemoryHook([] {
                std::fprintf(stderr, "Out of memory\n");
                std::exit(1);
            });
            MemoryManager::ActOnThreadRefusal();   // none pending
            std::fprintf(stderr, "none pending\n");
            MemoryManager::NoteThreadRefusal();
            MemoryManager::ActOnThreadRefusal();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "none pending\nOut of memory");
}

// On the main thread the hook ends the run, with the reserve freed and the refusals lifted, so
// that the report can still be made.
TEST_F(MemoryTest, ARefusalOnTheMainThreadEndsTheRunThroughTheHook)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MemoryManager::MarkThread(true);
            MemoryManager::SetOutOfMemoryHook([] {
                void* report = MemoryManager::Alloc(200000, __FILE__, __LINE__, true);
                std::fprintf(stderr, "Out of memory, report block %s\n", report ? "made" : "refused");
                std::exit(1);
            });
            MemoryManager::RefuseAbove(100);
            MemoryManager::AllocOrEnd(101, __FILE__, __LINE__, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Out of memory, report block made");
}

} // namespace
