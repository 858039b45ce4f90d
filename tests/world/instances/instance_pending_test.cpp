// The pending instance lists: a long list keeps an index of what it holds, and the index never
// misses an instance the list holds (one it missed would stay listed past its deletion).
#include <gtest/gtest.h>

#include <new>

#include "core/memory/memory.h"
#include "world/instances/instance_pending.h"

TEST(PendingInstanceListTest, AnIndexEntryRefusedForWantOfMemoryIsNeverLeftOutSilently)
{
    // Stand-in addresses: the list only keeps and compares them.
    alignas(8) static char places[33][8];
    auto at = [](int i) { return reinterpret_cast<CInstance*>(places[i]); };
    PendingInstanceList list = {};
    for (int i = 0; i < 32; ++i)
        list.AddUnique(at(i));
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    MemoryManager::RefuseAbove(600);    // the index's first table (1 KiB), not the list's 512 bytes
    bool refused = false;
    try {
        list.AddUnique(at(32));   // the 33rd makes the index
    } catch (const std::bad_alloc&) {
        refused = true;   // off the main run a checked refusal throws; on it the run ends
    }
    MemoryManager::RefuseAbove(0);
    EXPECT_TRUE(refused);
    if (!refused)
        for (int i = 0; i <= 32; ++i)
            EXPECT_TRUE(list.Remove(at(i))) << i;
    list.Free();
}
