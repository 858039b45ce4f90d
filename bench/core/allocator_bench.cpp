// The memory manager against the system heap, per size class, with 1 and 4 threads: single
// allocate/free pairs, and batches that allocate 256 blocks before freeing them.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/memory/memory.h"

namespace {

// Runs the same two loop shapes on MemoryManager and on malloc, so that their rows can be compared
// size by size. The manager is initialized during static initialization, before main can start a
// benchmark thread that allocates from it. ApplySizes gives all four benchmarks the same sizes and
// thread counts.
const bool g_init = [] {
    MemoryManager::Init();
    return true;
}();

void ApplySizes(benchmark::internal::Benchmark* b)
{
    for (int size : {8, 16, 32, 64, 128, 256, 1024, 16384})
        b->Arg(size);
    // Wall-clock time is used so that the 4-thread rows show the throughput of the threads
    // together.
    b->Threads(1)->Threads(4)->UseRealTime();
}

void BM_ManagerPair(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(p);
        MemoryManager::Free(p);
    }
}
BENCHMARK(BM_ManagerPair)->Apply(ApplySizes);

void BM_MallocPair(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = malloc(size);
        // Makes the pointer escape; otherwise the compiler may remove a malloc and free pair whose
        // block is unused.
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(BM_MallocPair)->Apply(ApplySizes);

constexpr int kBatch = 256;

void BM_ManagerBatch(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        // All 256 blocks are live at once, so the allocator cannot keep handing back the block
        // just freed, as it can in the pair benchmarks.
        for (void*& p : blocks)
            p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks)
            MemoryManager::Free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ManagerBatch)->Apply(ApplySizes);

void BM_MallocBatch(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& p : blocks)
            p = malloc(size);
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks)
            free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocBatch)->Apply(ApplySizes);

} // namespace
