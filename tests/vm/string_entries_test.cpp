// The string-entry handle table of the operand stack: a handle it cannot give (the table cannot
// grow) never reads as the empty string; the refusal is the caller's to see.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "core/memory/memory.h"
#include "vm/run/string_entries.h"

TEST(StringEntriesTest, AHandleTheTableCannotGrowForIsRefusedNotGivenAsTheNullHolder)
{
    std::vector<uint32_t> handles;
    // Fill the table to its capacity, so that the next handle must grow it.
    while (g_StringEntries.freeHead != 0 || g_StringEntries.count < g_StringEntries.capacity ||
           g_StringEntries.capacity == 0)
        handles.push_back(StringEntry_New(NewRefCountedString("kept")));
    const uint32_t capacity = g_StringEntries.capacity;
    RefCountedString* text = NewRefCountedString("constant");
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    MemoryManager::RefuseAbove(sizeof(uintptr_t) * capacity);   // the doubled table, nothing smaller
    bool refused = false;
    uint32_t h = 0;
    try {
        h = StringEntry_New(text);   // off the main run a checked refusal throws; on it the run ends
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    MemoryManager::RefuseAbove(0);
    EXPECT_TRUE(refused) << "handle " << h;
    EXPECT_EQ(g_StringEntries.capacity, capacity);
    if (!refused)
        StringEntry_Release(h);
    for (uint32_t kept : handles)
        StringEntry_Release(kept);
}
