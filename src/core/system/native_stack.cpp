// The native stack's floor, found once per thread from the thread's own stack mapping.
#include "core/system/native_stack.h"

#include <pthread.h>

namespace {

// The lowest frame address that still leaves the reserve below it: 0 until found, 1 when the
// thread's stack cannot be found; and that reserve.
thread_local uintptr_t t_floor = 0;
thread_local uintptr_t t_reserve = 0;

__attribute__((noinline, cold)) uintptr_t FindFloor()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 1;
    void* low = nullptr;
    size_t size = 0;
    const bool found = pthread_attr_getstack(&attr, &low, &size) == 0 && low;
    pthread_attr_destroy(&attr);
    if (!found)
        return 1;
    // A thread made with a small stack keeps half of it.
    t_reserve = size / 2 < kNativeStackReserve ? size / 2 : kNativeStackReserve;
    return uintptr_t(low) + t_reserve;
}

inline uintptr_t Floor()
{
    uintptr_t floor = t_floor;
    if (__builtin_expect(floor == 0, 0))
        floor = t_floor = FindFloor();
    return floor;
}

} // namespace

bool NativeStack_Low()
{
    return uintptr_t(__builtin_frame_address(0)) < Floor();
}

uintptr_t NativeStack_BeginReport()
{
    const uintptr_t saved = Floor();
    if (saved > 1)
        t_floor = saved - t_reserve / 2;
    return saved;
}

void NativeStack_EndReport(uintptr_t saved)
{
    t_floor = saved;
}
