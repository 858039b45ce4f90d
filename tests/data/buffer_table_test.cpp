// The buffer table: lowest free index first, doubling from 32 slots, unknown types refused with
// their message, lookups of anything but a stored buffer give null, and everything is freed at
// the end of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer_support.h"
#include "core/memory/memory.h"
#include "data/buffer_table.h"
#include "vm/debug/vm_error.h"

namespace {

std::vector<std::string> g_messages;

class BufferTable : public testing::Test {
protected:
    void SetUp() override
    {
        Buffer_FreeAll();
        g_messages.clear();
        g_ScriptErrorReporter = [](const char* message, bool) { g_messages.push_back(message); };
    }
    void TearDown() override
    {
        g_ScriptErrorReporter = nullptr;
        Buffer_FreeAll();
    }
};

TEST_F(BufferTable, IndicesAreReusedLowestFirstAndTheTableDoubles)
{
    EXPECT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), 0);
    EXPECT_EQ(Buffer_Create(4, eBuffer_Grow, 1), 1);
    EXPECT_EQ(Buffer_Create(4, eBuffer_Wrap, 1), 2);
    Buffer_Free(1);
    EXPECT_EQ(Buffer_Get(1), nullptr);
    EXPECT_EQ(Buffer_Create(4, eBuffer_Fast, 1), 1);
    EXPECT_NE(dynamic_cast<Buffer_Fast*>(Buffer_Get(1)), nullptr);
    for (int32_t i = 3; i < 32; ++i)
        ASSERT_EQ(Buffer_Create(1, eBuffer_VBuffer, 1), i);
    EXPECT_EQ(Buffer_TableCount(), 32);
    EXPECT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), 32);
    EXPECT_EQ(Buffer_TableCount(), 64);
    Buffer_FreeAll();
    EXPECT_EQ(Buffer_Get(0), nullptr);
    EXPECT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), 0);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(BufferTable, RefusalsAndLookups)
{
    EXPECT_EQ(Buffer_Create(16, eBuffer_Network, 1), -1);
    EXPECT_EQ(Buffer_Create(16, 9, 1), -1);
    EXPECT_EQ(Buffer_Create(-5, eBuffer_Fixed, 1), -1);
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[0], "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                             "buffer_fast, buffer_vbuffer");
    EXPECT_EQ(g_messages[2], "buffer_create: Illegal size -5");
    EXPECT_EQ(Buffer_Get(-1), nullptr);
    EXPECT_EQ(Buffer_Get(1000), nullptr);
    const int32_t reserved = Buffer_AllocIndex();
    EXPECT_EQ(Buffer_Get(reserved), nullptr);
    Buffer_Free(reserved);   // a reserved slot is no buffer: nothing happens
    Buffer_StoreAt(reserved, nullptr);
    Buffer_Free(-3);
    Buffer_Free(5000);

    EXPECT_EQ(Buffer_WriteValue(7, eBuffer_U8, Real(1)), -1);
    EXPECT_EQ(g_messages.back(), "Illegal Buffer Index 7");
    const int32_t b = Buffer_Create(2, eBuffer_Fixed, 1);
    EXPECT_EQ(Buffer_WriteValue(b, eBuffer_U16, Real(513)), 0);
    EXPECT_EQ(Buffer_Get(b)->data[1], 2);
}

TEST_F(BufferTable, BuffersOverTheCallersMemory)
{
    uint8_t* owned = static_cast<uint8_t*>(MemoryManager::Alloc(3, __FILE__, __LINE__, true));
    const int32_t a = Buffer_CreateFromMemory(owned, 3, true);
    static uint8_t kept[2] = {7, 8};
    const int32_t b = Buffer_CreateFromMemory(kept, 2, false);
    IBuffer* wrapped = Buffer_Get(b);
    EXPECT_EQ(wrapped->data, kept);
    EXPECT_EQ(wrapped->type, eBuffer_Fixed);
    EXPECT_EQ(wrapped->used, 2);
    EXPECT_EQ(Buffer_Get(a)->data, owned);
    Buffer_FreeAll();   // frees the owned block only (the sanitizer build checks both ways)
    EXPECT_EQ(kept[0], 7);
}

} // namespace

TEST_F(BufferTable, ABufferWhoseMemoryIsRefusedSaysSoAndGivesMinusOne)
{
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    MemoryManager::RefuseAbove(1024);
    testing::internal::CaptureStdout();
    const int32_t index = Buffer_Create(4096, eBuffer_Fixed, 1);
    const std::string said = testing::internal::GetCapturedStdout();
    MemoryManager::RefuseAbove(0);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(g_messages.empty()) << g_messages[0];   // no "Illegal size": the size is a fine one
    EXPECT_EQ(said, "runner :: out of memory\n");   // outside a built-in call; else its name
    EXPECT_EQ(Buffer_Create(4096, eBuffer_Fixed, 1), 0) << "the same size once memory is there";
}
