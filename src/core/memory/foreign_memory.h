// The foreign scope: while one is open on a thread, that thread's requests belong to a library
// (the graphics driver, the audio library, the font library), not to the runner. The test
// refusals neither refuse them nor count them against their budget, so that they test the
// runner's own requests; such a request takes the heap directly, outside the pools.
//
// Open one around each call that goes out to such a library (a driver entry point, a context's
// creation, the frame's present) and around nothing of the runner's own: a request of ours made
// inside would escape the refusals. Scopes nest; opening one costs a thread-local increment.
#pragma once

#include <utility>

namespace foreign_memory {

// The number of foreign scopes open on this thread.
inline constinit thread_local int t_depth = 0;

} // namespace foreign_memory

struct ForeignMemoryScope
{
    ForeignMemoryScope() { ++foreign_memory::t_depth; }
    ~ForeignMemoryScope() { --foreign_memory::t_depth; }
    ForeignMemoryScope(const ForeignMemoryScope&) = delete;
    ForeignMemoryScope& operator=(const ForeignMemoryScope&) = delete;
};

inline bool InForeignMemoryScope()
{
    return foreign_memory::t_depth != 0;
}

// Calls a library's function inside a foreign scope and answers what it answers.
template <class R, class... Params, class... Args>
R CallForeign(R (*function)(Params...), Args&&... args)
{
    ForeignMemoryScope scope;
    return function(std::forward<Args>(args)...);
}
