// Counting the C library's allocations in a benchmark program: the program's own malloc,
// calloc and realloc count every call before handing it on. Include it in exactly one source
// file of a benchmark executable (each is one file). Sanitizer builds keep their allocator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

inline std::atomic<int64_t> g_allocations{0};

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

extern "C" void* malloc(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
#endif
