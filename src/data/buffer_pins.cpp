// The pins of buffer memory: a short list of pinned blocks under one lock (buffers are freed and
// resized on the game thread and on the threads of asynchronous loads).
#include "data/buffer_pins.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/memory/memory.h"

namespace {

struct Pin {
    uint8_t* block;
    int32_t count;
    bool givenUp;   // its buffer no longer owns it: the last unpin frees it
};

std::mutex g_lock;
std::vector<Pin> g_pins;
// Whether any block is pinned: a buffer giving up a block looks no further when none is.
std::atomic<bool> g_anyPinned{false};

std::vector<Pin>::iterator Find(uint8_t* block)
{
    return std::find_if(g_pins.begin(), g_pins.end(), [block](const Pin& p) { return p.block == block; });
}

} // namespace

void Buffer_PinBlock(uint8_t* block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = Find(block);
    if (it == g_pins.end())
        g_pins.push_back({block, 1, false});
    else
        ++it->count;
    g_anyPinned.store(true);
}

void Buffer_UnpinBlock(uint8_t* block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = Find(block);
    if (it == g_pins.end() || --it->count > 0)
        return;
    if (it->givenUp)
        MemoryManager::Free(block);
    g_pins.erase(it);
    g_anyPinned.store(!g_pins.empty());
}

void Buffer_ReleaseBlock(uint8_t* block)
{
    if (block && g_anyPinned.load()) {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = Find(block);
        if (it != g_pins.end()) {
            it->givenUp = true;
            return;
        }
    }
    MemoryManager::Free(block);
}
